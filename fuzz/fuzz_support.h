#pragma once

// What every fuzz target shares: a way to report a broken property as a crash, and a scratch folder
// for readers that take a path.
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tallimar::fuzz {

// A property of the code under test that does not hold ends the run like a crash, so that the
// fuzzer keeps the input and the replay test fails on it.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "Property does not hold: %s\n", property);
    std::abort();
}

// A folder of this process's own, removed at a normal exit.
inline const QString& scratch_folder() {
    static QTemporaryDir folder;
    static const QString path = [] {
        require(folder.isValid(), "a scratch folder can be made");
        return folder.path();
    }();
    return path;
}

// Writes the input as the file folder/name and returns its path.
inline QString write_input(const QString& name, const std::uint8_t* data, std::size_t size) {
    const QString path = scratch_folder() + "/" + name;
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    require(bool(out), "the input can be written to the scratch folder");
    return path;
}

}  // namespace tallimar::fuzz
