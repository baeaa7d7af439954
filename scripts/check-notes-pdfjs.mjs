// Where pdf.js shows the sticky notes of exported PDFs. Reads a list of notes and the points they
// belong to (a JSON array of {name, file, page, id, norm_x, norm_y}, page zero-based, the point as fractions
// of the displayed page from its top-left corner) and checks, with pdf.js's own page viewport and
// annotation data, that each note's icon covers its point and stands upright.
//
// pdf.js's viewer lays its annotation layer out in the unrotated page and turns the whole layer by
// the page's rotation. A note's box starts at the /Rect's corner (x0, y1); a note flagged to keep
// upright (pdf.js treats every text note so) is turned back about that corner, so its icon is drawn
// upright from that corner, the /Rect's size to the right and down. Other annotations turn with the
// page.
//
// Usage: node check-notes-pdfjs.mjs PDFJS_MODULE_DIR MANIFEST.json (scripts/check-notes-pdfjs runs it)
import { readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [moduleDir, manifestPath] = process.argv.slice(2);
if (!moduleDir || !manifestPath) {
  console.error("usage: node check-notes-pdfjs.mjs PDFJS_MODULE_DIR MANIFEST.json");
  process.exit(2);
}
const pdfjs = await import(pathToFileURL(join(moduleDir, "legacy/build/pdf.mjs")).href);
const { version } = JSON.parse(await readFile(join(moduleDir, "package.json"), "utf8"));

const manifest = JSON.parse(await readFile(manifestPath, "utf8"));
const tolerance = 1.0;  // page units between the icon's centre and the point
let failures = 0;
const fmt = (v) => v.toFixed(1);

console.log(`pdf.js ${version}`);
for (const note of manifest) {
  const file = resolve(dirname(manifestPath), note.file);
  const data = new Uint8Array(await readFile(file));
  const doc = await pdfjs.getDocument({ data, verbosity: 0 }).promise;
  const page = await doc.getPage(note.page + 1);
  const viewport = page.getViewport({ scale: 1 });
  const point = [note.norm_x * viewport.width, note.norm_y * viewport.height];
  const annotations = await page.getAnnotations({ intent: "display" });
  const text = annotations.find(
    (a) => a.subtype === "Text" && (a.contentsObj?.str ?? "").startsWith(`${note.id}:`),
  );
  let verdict;
  if (!text) {
    verdict = "FAIL: no text note";
  } else {
    const [x0, y0, x1, y1] = text.rect;
    let box;
    if (text.noRotate) {
      const [ax, ay] = viewport.convertToViewportPoint(x0, y1);
      box = [ax, ay, ax + (x1 - x0), ay + (y1 - y0)];
    } else {
      const r = viewport.convertToViewportRectangle(text.rect);
      box = [Math.min(r[0], r[2]), Math.min(r[1], r[3]), Math.max(r[0], r[2]), Math.max(r[1], r[3])];
    }
    const centre = [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
    const upright = text.noRotate || viewport.rotation % 360 === 0;
    const covers =
      Math.abs(centre[0] - point[0]) <= tolerance && Math.abs(centre[1] - point[1]) <= tolerance;
    const popup = annotations.find((a) => a.subtype === "Popup" && a.id === text.popupRef);
    verdict =
      `icon [${box.map(fmt).join(" ")}] ${upright ? "upright" : "turned with the page"}` +
      ` (noRotate ${text.noRotate}, appearance ${text.hasAppearance}, own canvas ${text.hasOwnCanvas}` +
      `, popup ${popup ? "yes" : "no"})`;
    if (!covers || !upright) verdict = `FAIL: ${verdict}`;
  }
  if (verdict.startsWith("FAIL")) ++failures;
  console.log(
    `${note.name ?? note.file}: page ${note.page + 1} /Rotate ${viewport.rotation}, note ${note.id} at ` +
      `(${fmt(point[0])}, ${fmt(point[1])}): ${verdict}`,
  );
  await doc.destroy();
}
if (failures) {
  console.error(`${failures} of ${manifest.length} notes are not over their points in pdf.js`);
  process.exit(1);
}
console.log(`all ${manifest.length} notes are over their points in pdf.js`);
