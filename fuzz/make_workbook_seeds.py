#!/usr/bin/env python3
"""Writes the two small workbooks of the workbook fuzz target's seed corpus into corpus/workbook/.

One comment matrix of a few cells (shared and inline strings, rich text with a phonetic guide, a
formula's result, a number, a cell without a reference), once with its parts stored and once
packed: a fuzzer's change to a packed part mostly meets the zip checksum, one to a stored part
reaches the XML readers. Run it again after changing it; the files are committed.
"""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "workbook")
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

PARTS = {
    "[Content_Types].xml": '<?xml version="1.0"?><Types '
    'xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
    "xl/workbook.xml": '<?xml version="1.0"?><workbook ' + NS + ' xmlns:r="' + REL + '"><sheets>'
    '<sheet name="M" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships '
    'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="' + REL + '/worksheet" Target="worksheets/sheet1.xml"/>'
    '<Relationship Id="rId2" Type="' + REL + '/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet ' + NS + "><sheetData>"
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
    '<c r="C1" t="inlineStr"><is><t>Disposition</t></is></c><c r="D1" t="s"><v>2</v></c></row>'
    '<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2"><v>3.2000000000000002</v></c>'
    '<c r="C2" t="str"><f>"ok"</f><v>ok</v></c><c r="D2" t="s"><v>4</v></c></row>'
    '<row><c t="b"><v>1</v></c></row></sheetData></worksheet>',
    "xl/sharedStrings.xml": '<?xml version="1.0"?><sst ' + NS + "><si><t>Document</t></si>"
    "<si><t>Point</t></si><si><t>Reply</t></si><si><t>spec.pdf</t></si>"
    '<si><r><t xml:space="preserve">Agreed, </t></r><r><t>rev B</t></r>'
    '<rPh sb="0" eb="1"><t>x</t></rPh></si></sst>',
}

os.makedirs(OUT, exist_ok=True)
for name, mode in (("stored.xlsx", zipfile.ZIP_STORED), ("deflated.xlsx", zipfile.ZIP_DEFLATED)):
    with zipfile.ZipFile(os.path.join(OUT, name), "w", mode) as archive:
        for part, text in PARTS.items():
            info = zipfile.ZipInfo(part, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = mode
            archive.writestr(info, text)
