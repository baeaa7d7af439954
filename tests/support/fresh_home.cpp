// Every test process starts in a home of its own, made for this run and empty: settings that an
// earlier run left (recent files, window state, last folders) never reach a test, tests run side by
// side never share one, and no test writes into the settings of whoever runs it. The folder lies in
// the temporary folder and is removed when the process ends.
//
// This is linked into each test as an object file so that it runs before main: before Qt or the
// code under test reads any of these variables. Children that a test starts inherit the home.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class FreshHome {
public:
    FreshHome() {
        const char* temp = std::getenv("TMPDIR");
        std::string folder = std::string(temp && *temp ? temp : "/tmp") + "/tallimar-test-home-XXXXXX";
        if (!mkdtemp(folder.data())) {
            std::perror("cannot make a home for the test");
            std::abort();
        }
        path_ = folder;
        owner_ = getpid();
        setenv("HOME", path_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ + "/.local/share").c_str(), 1);
        setenv("XDG_STATE_HOME", (path_ + "/.local/state").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path_ + "/.cache").c_str(), 1);
    }
    ~FreshHome() {
        // A forked child that exits normally runs this too; the home is its parent's to remove.
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;

private:
    std::string path_;
    pid_t owner_ = 0;
};

const FreshHome fresh_home;

}  // namespace
