// Races Tallimar against MuPDF's X11 viewer on a real X server, both timed the same way from the
// screen: from the process's start until page 1 is visible, from a zoom key until the zoomed page is
// visible, and from a rotation key until the turned page is visible; then each process's peak
// memory. "Visible" means that the page's own pixels are on the screen: page 1 is rendered here with
// MuPDF at the resolution the viewer should show, and the screen is searched for its text.
//
// A third program, a Qt label that shows the very image of page 1 searched for (written to a file
// before the rounds) under a line of text, is the floor of the toolkit: what start-up and memory a
// Qt Widgets window with those pixels and a font costs before any PDF is read. It has no zoom or
// rotation, so only its first page and its memory then are measured.
//
// The two zoom steps differ (Tallimar's multiplies by 1.2, the viewer's goes from 72 to 96 dpi), so
// a zoom step draws more pixels in one than in the other: the size of page 1 after the step is
// printed beside each time. A round in which a page never showed counts as timed out; the medians
// are of the rounds that did not, and how many did is printed with them.
//
// viewer_race [--rounds N] TALLIMAR MUPDF MINIMAL PDF...   (DISPLAY names a screen that starts black)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <mupdf/fitz.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Windows of this many pixels of one row are what the screen is searched for.
constexpr int window = 48;
constexpr double give_up_ms = 20'000;

// A window's hash is a polynomial in its pixels, so that the screen's windows are hashed in one
// pass along each row: sliding by a pixel takes out the leftmost term and adds one on the right.
constexpr uint64_t base = 0x100000001b3ull;
uint64_t value(uint32_t pixel) { return (pixel & 0xffffff) + 1; }
constexpr uint64_t power(uint64_t b, int n) { return n == 0 ? 1 : b * power(b, n - 1); }

constexpr int min_changes = 6;

// A window with text in it: enough light-to-dark changes that UI chrome or a blank stretch of
// page does not count.
bool textured(const uint32_t* row) {
    int changes = 0;
    for (int i = 1; i < window; ++i) {
        const bool dark_a = (row[i - 1] & 0xff) < 128, dark_b = (row[i] & 0xff) < 128;
        changes += dark_a != dark_b;
    }
    return changes >= min_changes;
}

uint64_t hash_window(const uint32_t* row) {
    uint64_t h = 0;
    for (int i = 0; i < window; ++i) h = h * base + value(row[i]);
    return h;
}

// The textured windows of page 1 as a viewer would show it at zoom and rotation.
struct Signature {
    std::vector<uint64_t> hashes;  // sorted
    std::vector<uint64_t> filter;  // one bit per hash's low bits: most screen windows stop here
    int needed = 0;                // windows to find before the page counts as visible
    int width = 0, height = 0;     // of the whole page's image

    static constexpr uint64_t filter_bits = 1u << 20;
    bool may_hold(uint64_t h) const {
        const uint64_t bit = h % filter_bits;
        return filter[bit / 64] >> (bit % 64) & 1;
    }
};

// With save_as, the rendered page is also written there as a binary PPM, the same pixels that are
// hashed.
Signature page_signature(const char* pdf, double zoom, int rotation, const char* save_as = nullptr) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    Signature s;
    fz_document* doc = nullptr;
    fz_pixmap* pix = nullptr;
    fz_var(doc);
    fz_var(pix);
    fz_try(ctx) {
        doc = fz_open_document(ctx, pdf);
        const fz_matrix ctm = fz_pre_rotate(fz_scale(float(zoom), float(zoom)), float(rotation));
        pix = fz_new_pixmap_from_page_number(ctx, doc, 0, ctm, fz_device_rgb(ctx), 0);
        if (save_as) fz_save_pixmap_as_pnm(ctx, pix, save_as);
        const int w = fz_pixmap_width(ctx, pix), h = fz_pixmap_height(ctx, pix);
        s.width = w;
        s.height = h;
        const unsigned char* samples = fz_pixmap_samples(ctx, pix);
        const int stride = int(fz_pixmap_stride(ctx, pix));
        std::vector<uint32_t> row(static_cast<size_t>(w));
        // Only the top of the page: the part that every viewer shows first.
        for (int y = 0; y < std::min(h, 400); ++y) {
            const unsigned char* p = samples + size_t(y) * size_t(stride);
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = uint32_t(p[3 * x]) << 16 | uint32_t(p[3 * x + 1]) << 8 | p[3 * x + 2];
            for (int x = 0; x + window <= w; x += 4)
                if (textured(&row[size_t(x)])) s.hashes.push_back(hash_window(&row[size_t(x)]));
        }
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pix);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        std::fprintf(stderr, "cannot render %s: %s\n", pdf, fz_caught_message(ctx));
        std::exit(2);
    }
    fz_drop_context(ctx);
    std::sort(s.hashes.begin(), s.hashes.end());
    s.hashes.erase(std::unique(s.hashes.begin(), s.hashes.end()), s.hashes.end());
    s.needed = std::max<int>(8, int(s.hashes.size() / 10));
    s.filter.assign(Signature::filter_bits / 64, 0);
    for (const uint64_t h : s.hashes) {
        const uint64_t bit = h % Signature::filter_bits;
        s.filter[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    if (s.hashes.empty()) {
        std::fprintf(stderr, "page 1 of %s has no text to look for\n", pdf);
        std::exit(2);
    }
    return s;
}

// The screen, read through shared memory.
class ScreenReader {
public:
    ScreenReader() {
        display_ = XOpenDisplay(nullptr);
        if (!display_ || !XShmQueryExtension(display_)) {
            std::fprintf(stderr, "no X display with shared memory (DISPLAY=%s)\n", getenv("DISPLAY"));
            std::exit(2);
        }
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 unsigned(DefaultDepth(display_, screen)), ZPixmap, nullptr, &shm_,
                                 unsigned(width_), unsigned(height_));
        shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(height_), IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display_, &shm_);
        XSync(display_, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        // The screen is looked at again only once something has been drawn on it since the last
        // look, so that the reader does not take a processor from the program it times.
        int damage_event = 0, damage_error = 0;
        if (!XDamageQueryExtension(display_, &damage_event, &damage_error)) {
            std::fprintf(stderr, "the X display has no DAMAGE extension (DISPLAY=%s)\n", getenv("DISPLAY"));
            std::exit(2);
        }
        damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
        XSync(display_, False);
    }
    ~ScreenReader() {
        XDamageDestroy(display_, damage_);
        XShmDetach(display_, &shm_);
        shmdt(shm_.shmaddr);
        XCloseDisplay(display_);
    }

    // Windows of the signature found on the screen now.
    int matches(const Signature& s) {
        const auto start = Clock::now();
        const int found = search(s);
        look_ms_ += ms_since(start);
        ++looks_;
        return found;
    }

    // Milliseconds one look at the screen took on average: the resolution of every figure.
    double look_ms() const { return looks_ ? look_ms_ / looks_ : 0; }

private:
    // Until the X server reports something drawn on the screen, or for at most limit_ms.
    void wait_for_drawing(double limit_ms) {
        XFlush(display_);
        const auto start = Clock::now();
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        while (XEventsQueued(display_, QueuedAfterReading) == 0) {
            const double left = limit_ms - ms_since(start);
            if (left <= 0) return;
            poll(&connection, 1, int(left) + 1);
        }
        XEvent event;
        while (XPending(display_)) XNextEvent(display_, &event);
    }

    int search(const Signature& s) {
        XShmGetImage(display_, root_, image_, 0, 0, AllPlanes);
        int found = 0;
        changes_.resize(size_t(width_) + 1);
        for (int y = 0; y < height_; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(image_->data + size_t(y) * size_t(image_->bytes_per_line));
            // changes_[x]: light-to-dark changes between pixels 0 and x, so that a window's count
            // is one subtraction and only windows with text are hashed.
            changes_[0] = 0;
            for (int x = 1; x < width_; ++x)
                changes_[size_t(x)] =
                    changes_[size_t(x - 1)] + (((row[x - 1] & 0xff) < 128) != ((row[x] & 0xff) < 128));
            // Along a stretch of textured windows each hash comes from the one before it.
            bool rolling = false;
            uint64_t h = 0;
            for (int x = 0; x + window <= width_; ++x) {
                if (changes_[size_t(x + window - 1)] - changes_[size_t(x)] < min_changes) {
                    rolling = false;
                    continue;
                }
                h = rolling ? (h - value(row[x - 1]) * leading) * base + value(row[x + window - 1])
                            : hash_window(row + x);
                rolling = true;
                if (s.may_hold(h) && std::binary_search(s.hashes.begin(), s.hashes.end(), h) &&
                    ++found >= s.needed)
                    return found;
            }
        }
        return found;
    }

public:
    // Milliseconds from start until the signature is on the screen; negative when it never is.
    double wait_for(const Signature& s, Clock::time_point start) {
        while (ms_since(start) < give_up_ms) {
            // Re-armed before the look: whatever is drawn during it brings another one.
            XDamageSubtract(display_, damage_, None, None);
            if (matches(s) >= s.needed) return ms_since(start);
            wait_for_drawing(give_up_ms - ms_since(start));
        }
        return -1;
    }

    // Until nothing but the black background is left.
    void wait_blank() {
        const auto start = Clock::now();
        while (ms_since(start) < 5000) {
            XShmGetImage(display_, root_, image_, 0, 0, AllPlanes);
            bool blank = true;
            for (int y = 0; y < height_ && blank; y += 7) {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    image_->data + size_t(y) * size_t(image_->bytes_per_line));
                for (int x = 0; x < width_; x += 7)
                    if (row[x] & 0xffffff) {
                        blank = false;
                        break;
                    }
            }
            if (blank) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A window left open would be found as the next program's page.
        std::fprintf(stderr, "the screen does not clear: another window is open on DISPLAY=%s\n",
                     getenv("DISPLAY"));
        std::exit(2);
    }

    // Gives the top-level window under the screen's centre the keyboard and types one key with
    // modifiers, the way a user's keyboard would.
    void press(const std::vector<KeySym>& keys) {
        XTestFakeMotionEvent(display_, -1, 200, 300, CurrentTime);
        Window root = 0, child = 0;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(display_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask);
        if (child) XSetInputFocus(display_, child, RevertToPointerRoot, CurrentTime);
        for (const KeySym k : keys)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, k), True, CurrentTime);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *k), False, CurrentTime);
        XFlush(display_);
    }

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    Damage damage_ = 0;
    int width_ = 0, height_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    std::vector<int> changes_;
    static constexpr uint64_t leading = power(base, window - 1);  // the leftmost pixel's weight
    double look_ms_ = 0;
    long looks_ = 0;
};

double peak_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

struct Viewer {
    std::string name;
    std::vector<std::string> command;  // the document's path is appended
    double zoom_after_step;            // the zoom its zoom-in key goes to from 1
    std::vector<KeySym> zoom_key, rotate_key;
    // Given page 1's image instead of the PDF; it has no zoom or rotation to time.
    bool shows_page_image = false;
};

std::string signature_key(const char* pdf, double zoom, int rotation) {
    return std::string(pdf) + "@" + std::to_string(zoom) + "/" + std::to_string(rotation);
}

// Where page 1's images are written for the Qt label; removed however the race ends.
std::string image_folder;
void remove_image_folder() {
    if (!image_folder.empty()) std::filesystem::remove_all(image_folder);
}

// One entry per round; a negative one is a round without a figure (the page never showed, or the
// process had ended before its memory was read).
struct Figures {
    std::vector<double> first, zoom, rotation, memory;
    int zoomed_width = 0, zoomed_height = 0;  // page 1's image after the zoom step
};

// Of the rounds with a figure; negative when none has one.
double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long missing(const std::vector<double>& v) {
    return std::count_if(v.begin(), v.end(), [](double x) { return x < 0; });
}

// A median, or "none" when no round has a figure; a star when some round has none.
std::string cell(const std::vector<double>& v, const char* format) {
    const double m = median(v);
    char text[32] = "none";
    if (m >= 0) std::snprintf(text, sizeof text, format, m);
    return std::string(text) + (missing(v) && m >= 0 ? "*" : " ");
}

std::string ratio(const std::vector<double>& a, const std::vector<double>& b) {
    const double x = median(a), y = median(b);
    if (x < 0 || y <= 0) return "-  ";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx ", x / y);
    return text;
}

void settle(ScreenReader& screen, const Signature& s) {
    // Neighbouring pages and idle work finish before the next key.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    screen.matches(s);
}

// The peak memory of the run's process, then its end and its home's.
void end_run(pid_t pid, const char* home, Figures& out) {
    // A process that has ended (it crashed) has no memory figure left to read.
    out.memory.push_back(waitpid(pid, nullptr, WNOHANG) == 0 ? peak_mb(pid) : -1);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(home);
}

// The viewer is given document, which is the PDF itself or, for the Qt label, page 1's image.
void run_once(ScreenReader& screen, const Viewer& viewer, const char* pdf, const std::string& document,
              std::map<std::string, Signature>& signatures, Figures& out) {
    const auto signature = [&](double zoom, int rotation) -> const Signature& {
        const std::string key = signature_key(pdf, zoom, rotation);
        auto it = signatures.find(key);
        if (it == signatures.end()) it = signatures.emplace(key, page_signature(pdf, zoom, rotation)).first;
        return it->second;
    };
    const Signature& first = signature(1.0, 0);
    // Made before the clock starts, so that no rendering here is timed.
    const Signature* zoomed = nullptr;
    const Signature* turned = nullptr;
    if (!viewer.shows_page_image) {
        zoomed = &signature(viewer.zoom_after_step, 0);
        turned = &signature(viewer.zoom_after_step, 90);
        out.zoomed_width = zoomed->width;
        out.zoomed_height = zoomed->height;
    }
    screen.wait_blank();
    // A fresh home: no remembered page, no settings from an earlier round.
    char home[] = "/tmp/viewer-race-XXXXXX";
    if (!mkdtemp(home)) std::exit(2);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : viewer.command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(const_cast<char*>(document.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    out.first.push_back(screen.wait_for(first, start));
    if (viewer.shows_page_image) {
        settle(screen, first);
        end_run(pid, home, out);
        return;
    }
    // A Shift tap that neither program acts on. The first key from the server's test keyboard makes
    // it the core keyboard, and a program that follows keymap changes reads the keymap again on
    // it; a user's own keyboard causes that once a session, not at a zoom, so it stays out of the
    // zoom step's figure.
    screen.press({XK_Shift_L});
    settle(screen, first);
    auto t = Clock::now();
    screen.press(viewer.zoom_key);
    out.zoom.push_back(screen.wait_for(*zoomed, t));
    settle(screen, *zoomed);
    t = Clock::now();
    screen.press(viewer.rotate_key);
    out.rotation.push_back(screen.wait_for(*turned, t));
    settle(screen, *turned);
    end_run(pid, home, out);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--rounds") == 0) {
        rounds = std::atoi(argv[arg + 1]);
        arg += 2;
    }
    if (argc - arg < 4 || rounds < 1) {
        std::fprintf(stderr, "usage: viewer_race [--rounds N] TALLIMAR MUPDF MINIMAL PDF...\n");
        return 2;
    }
    // All at 72 dpi; Tallimar's zoom-in key multiplies by 1.2, MuPDF's viewer goes to 96 dpi.
    constexpr size_t tallimar = 0, mupdf = 1, qt_label = 2;
    std::vector<Viewer> viewers = {
        {"Tallimar", {argv[arg]}, 1.2, {XK_Control_L, XK_equal}, {XK_Control_L, XK_r}},
        {"MuPDF -r 72", {argv[arg + 1], "-r", "72"}, 96.0 / 72.0, {XK_KP_Add}, {XK_bracketright}},
        {"Qt label", {argv[arg + 2]}, 1.0, {}, {}},
    };
    viewers[qt_label].shows_page_image = true;
    std::vector<const char*> pdfs(argv + arg + 3, argv + argc);

    char folder[] = "/tmp/viewer-race-pages-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 2;
    }
    image_folder = folder;
    std::atexit(remove_image_folder);
    // Page 1's image for the Qt label is the pixmap its first page's signature is made from.
    std::map<std::string, Signature> signatures;
    std::vector<std::string> images;
    for (size_t p = 0; p < pdfs.size(); ++p) {
        images.push_back(image_folder + "/page-1-of-" + std::to_string(p) + ".ppm");
        signatures.emplace(signature_key(pdfs[p], 1.0, 0),
                           page_signature(pdfs[p], 1.0, 0, images.back().c_str()));
    }

    ScreenReader screen;
    std::map<std::pair<size_t, size_t>, Figures> figures;  // (viewer, pdf)
    for (int round = 0; round < rounds; ++round) {
        for (size_t p = 0; p < pdfs.size(); ++p) {
            for (size_t k = 0; k < viewers.size(); ++k) {
                // Each round turns which program goes first.
                const size_t v = (k + size_t(round)) % viewers.size();
                const std::string document = viewers[v].shows_page_image ? images[p] : pdfs[p];
                run_once(screen, viewers[v], pdfs[p], document, signatures, figures[{v, p}]);
            }
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }

    std::printf(
        "Medians of %d interleaved rounds; times in ms from the process's start or the key, memory peak "
        "RSS.\n"
        "A star marks a median of fewer rounds; the rounds without a figure are counted below the document\n"
        "(a page that had not shown after %.0f s timed out).\n"
        "The zoom steps differ: each program's zoom-in key goes from 1 to its own next zoom (\"zoom to\"),\n"
        "at which page 1's image is \"page 1\" pixels (megapixels); the rotation turns it at that zoom.\n"
        "Every program's page counts as shown the same way: when page 1's pixels as MuPDF renders them at\n"
        "72 dpi are found on the screen, which is read again each time the X server reports damage to it.\n"
        "\"Qt label\" is a minimal Qt Widgets program showing a line of text over a pre-rendered image of\n"
        "page 1 (those very pixels) in a label, with no PDF code: the toolkit's floor. It has no zoom or\n"
        "rotation, and its peak memory is read after its first page; the others' after the rotation.\n\n",
        rounds, give_up_ms / 1000);
    std::printf("One look at the screen takes %.1f ms on average.\n\n", screen.look_ms());
    std::printf("%-20s %-17s %11s %11s %8s %20s %11s %9s\n", "document", "program", "first page", "zoom step",
                "zoom to", "page 1 (Mpx)", "rotation", "peak MB");
    for (size_t p = 0; p < pdfs.size(); ++p) {
        std::string name = pdfs[p];
        name = name.substr(name.find_last_of('/') + 1);
        std::vector<std::string> notes;
        for (size_t v = 0; v < viewers.size(); ++v) {
            const Figures& f = figures[{v, p}];
            const bool still = viewers[v].shows_page_image;
            char size[40] = "-", zoom_to[16] = "-";
            if (!still) {
                std::snprintf(size, sizeof size, "%dx%d (%.2f)", f.zoomed_width, f.zoomed_height,
                              double(f.zoomed_width) * f.zoomed_height / 1e6);
                std::snprintf(zoom_to, sizeof zoom_to, "%.2fx", viewers[v].zoom_after_step);
            }
            std::printf("%-20s %-17s %11s %11s %8s %20s %11s %9s\n", name.c_str(), viewers[v].name.c_str(),
                        cell(f.first, "%.0f").c_str(), still ? "- " : cell(f.zoom, "%.0f").c_str(), zoom_to,
                        size, still ? "- " : cell(f.rotation, "%.0f").c_str(),
                        cell(f.memory, "%.1f").c_str());
            for (const auto& [what, values] :
                 {std::pair{"first page", &f.first}, {"zoom step", &f.zoom}, {"rotation", &f.rotation}}) {
                if (const long n = missing(*values))
                    notes.push_back(viewers[v].name + ", " + what + ": " + std::to_string(n) + " of " +
                                    std::to_string(values->size()) + " rounds timed out");
            }
            if (const long n = missing(f.memory))
                notes.push_back(viewers[v].name +
                                ", peak memory: the process had ended before it was read in " +
                                std::to_string(n) + " of " + std::to_string(f.memory.size()) + " rounds");
        }
        const Figures& t = figures[{tallimar, p}];
        const Figures& m = figures[{mupdf, p}];
        const Figures& q = figures[{qt_label, p}];
        char pixels[40];
        std::snprintf(pixels, sizeof pixels, "%.2fx",
                      double(t.zoomed_width) * t.zoomed_height / (double(m.zoomed_width) * m.zoomed_height));
        std::printf("%-20s %-17s %11s %11s %8s %20s %11s %9s   (targets 1.0x, 1.5x, 1.5x, < 60 MB)\n", "",
                    "ratio to MuPDF", ratio(t.first, m.first).c_str(), ratio(t.zoom, m.zoom).c_str(), "",
                    pixels, ratio(t.rotation, m.rotation).c_str(), "");
        std::printf("%-20s %-17s %11s %11s %8s %20s %11s %9s\n", "", "ratio to Qt label",
                    ratio(t.first, q.first).c_str(), "", "", "", "", ratio(t.memory, q.memory).c_str());
        for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
        std::printf("\n");
    }
    return 0;
}
