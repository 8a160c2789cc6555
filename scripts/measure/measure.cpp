// Measures the real program from outside, under an X server it is given: a
// fake GameCube pad on a pseudo-terminal streams at 60 Hz, and the program's
// window is read back with XGetImage. Two measures:
//   latency  input -> pixel: one button toggled at random phases, its pixel
//            polled every 0.25 ms; p50 / p99 / worst per run
//   cpu      process CPU (utime + stime from /proc) while streaming, with the
//            button toggling ("live") or one packet repeated ("still")
// Either against the korvi binary with a skin made here, or against the paced
// SDL baseline (--baseline), so the figures can be read against a floor.
//
//   DISPLAY=:N korvi_measure latency|cpu [--size 1080|native|360] [--runs 5]
//       [--presses 400] [--seconds 10] [--input live|still] [--pointer]
//       [--pointer-rest] [--no-device] [--baseline]
// --pointer moves the mouse over the window while the CPU is measured;
// --pointer-rest puts it inside the window once and leaves it there;
// --no-device (cpu only) starts the program with no adapter to find;
// --korvi PATH measures another build of the program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/fake_device.h"
#include "support/fake_handshake.h"
#include "support/skin_fixtures.h"
#include "support/subprocess.h"
#include "support/test_paths.h"

namespace korvi::testing {
namespace {

using Clock = std::chrono::steady_clock;
// 1e9 / 60 in integer nanoseconds is 16,666,666, the gap between two stream packets.
constexpr auto PACKET_PERIOD = std::chrono::nanoseconds(1'000'000'000 / 60);

// latency_run subtracts the write time that Pad::toggle returns from readings of this clock.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// run() fills these from the command line and clamps runs and presses to at least 1 and seconds to
// at least 1.0.
struct Options {
    std::string mode;
    std::string size = "1080";
    int runs = 5;
    int presses = 400;
    double seconds = 10.0;
    std::string input = "live";
    bool baseline = false;
    bool pointer = false;
    bool pointer_rest = false;
    bool no_device = false;
    std::string korvi = KORVI_BINARY;  // another build, to compare against
};

struct Geometry {
    int skin_w, skin_h;  // the skin's native size
    int win_w, win_h;    // the window's
};

// With "1080" the skin is drawn at 1280 x 720 but the window is 1920 x 1080, and the settings
// written by Target then ask for that window size.
Geometry geometry_of(const std::string& size) {
    if (size == "1080") return {1280, 720, 1920, 1080};
    if (size == "native") return {1280, 720, 1280, 720};
    if (size == "360") return {360, 360, 360, 360};
    throw std::runtime_error("--size is 1080, native or 360");
}

// ---- The skin: our own drawing, a GameCube pad laid out over the background ----

Rgba disc(int x, int y, int d, Rgba c) {
    // Fills a circle of diameter d inside a d x d picture and leaves the rest transparent: for d =
    // 96, r is 48, and the corner (0, 0) is at distance² 4608 > 2304.
    const int r = d / 2, dx = x - r, dy = y - r;
    return dx * dx + dy * dy <= r * r ? c : Rgba{0, 0, 0, 0};
}

void write_pad_skin(const fs::path& dir, int w, int h) {
    // Positions are laid out on 1280 x 720 and scaled to the skin's size.
    auto sx = [&](int v) { return v * w / 1280; };
    auto sy = [&](int v) { return v * h / 720; };
    // The button size is 96 at 1280 x 720, following the smaller scale and never below 4: at 360 x
    // 360 it is min(27, 48) = 27.
    const int unit = std::max(4, std::min(w * 96 / 1280, h * 96 / 720));
    write_png(dir / "bg.png", w, h, [&](int x, int y) {
        // Squares of half a unit alternate in brightness over two gentle gradients; the max(1,
        // ...) keeps every divisor above zero for tiny units.
        const int band = (x / std::max(1, unit / 2) + y / std::max(1, unit / 2)) % 2;
        return Rgba{40 + band * 8 + (x * 30) / std::max(1, w), 44 + (y * 30) / std::max(1, h), 70 + band * 6, 255};
    });
    write_png(dir / "a.png", unit, unit, [&](int x, int y) { return disc(x, y, unit, Rgba{40, 220, 60, 255}); });
    write_png(dir / "b.png", unit * 2 / 3, unit * 2 / 3,
              [&](int x, int y) { return disc(x, y, unit * 2 / 3, Rgba{230, 50, 50, 255}); });
    write_png(dir / "xy.png", unit * 2 / 3, unit / 2, Rgba{200, 200, 210, 230});
    write_png(dir / "start.png", unit / 2, unit / 2, Rgba{220, 220, 220, 255});
    write_png(dir / "stick.png", unit, unit, [&](int x, int y) { return disc(x, y, unit, Rgba{150, 150, 160, 255}); });
    write_png(dir / "cstick.png", unit * 2 / 3, unit * 2 / 3,
              [&](int x, int y) { return disc(x, y, unit * 2 / 3, Rgba{240, 200, 40, 255}); });
    write_png(dir / "trigger.png", unit * 2, unit / 3, Rgba{120, 120, 240, 220});
    auto at = [&](int x, int y) { return "x=\"" + std::to_string(sx(x)) + "\" y=\"" + std::to_string(sy(y)) + "\""; };
    std::string xml = "<?xml version=\"1.0\"?>\n<skin name=\"Measure Pad\" type=\"gamecube\" author=\"Korvi\">\n";
    xml += "  <background name=\"Default\" image=\"bg.png\"/>\n";
    xml += "  <button name=\"a\" image=\"a.png\" " + at(880, 300) + "/>\n";
    xml += "  <button name=\"b\" image=\"b.png\" " + at(780, 400) + "/>\n";
    xml += "  <button name=\"x\" image=\"xy.png\" " + at(1000, 280) + "/>\n";
    xml += "  <button name=\"y\" image=\"xy.png\" " + at(880, 200) + "/>\n";
    xml += "  <button name=\"start\" image=\"start.png\" " + at(620, 320) + "/>\n";
    xml += "  <stick xname=\"lstick_x\" yname=\"lstick_y\" image=\"stick.png\" " + at(240, 280) +
           " xrange=\"" + std::to_string(unit / 3) + "\" yrange=\"" + std::to_string(unit / 3) + "\"/>\n";
    xml += "  <stick xname=\"cstick_x\" yname=\"cstick_y\" image=\"cstick.png\" " + at(760, 560) +
           " xrange=\"" + std::to_string(unit / 4) + "\" yrange=\"" + std::to_string(unit / 4) + "\"/>\n";
    xml += "  <analog name=\"trig_l\" image=\"trigger.png\" " + at(180, 60) + " direction=\"right\"/>\n";
    xml += "  <analog name=\"trig_r\" image=\"trigger.png\" " + at(900, 60) + " direction=\"left\"/>\n";
    // The counter's text size never drops below 10, whatever the unit.
    xml += "  <counter name=\"a\" " + at(560, 640) + " size=\"" + std::to_string(std::max(10, unit / 4)) +
           "\" prefix=\"A: \"/>\n";
    xml += "</skin>\n";
    write_skin_xml(dir, xml);
}

// cGC: buttons (A is the low bit of the first byte), sticks centred, triggers released.
Bytes gc_packet(bool a_pressed) {
    Bytes b = to_bytes("cGC:");
    for (std::uint8_t v : {std::uint8_t(a_pressed ? 0x01 : 0x00), std::uint8_t(0x80), std::uint8_t(0x80),
                           std::uint8_t(0x80), std::uint8_t(0x80), std::uint8_t(0x80), std::uint8_t(0), std::uint8_t(0)})
        b.push_back(v);
    return b;
}

// ---- The pad: a 60 Hz stream whose state can be flipped at any moment ----

class Pad {
public:
    // The observer stores the time of each finished write, which toggle returns. thread_ is
    // declared last, so every other member exists before run() starts streaming.
    explicit Pad(FakeDevice& dev) : dev_(dev) {
        dev_.set_write_observer([this](std::int64_t ns) { last_write_ns_ = ns; });
        thread_ = std::thread([this] { run(); });
    }
    // quit_ is set under the lock so run()'s wait predicate sees it. The observer, which captures
    // this, is removed only after the thread has ended.
    ~Pad() {
        {
            std::lock_guard lk(mu_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
        dev_.set_write_observer({});
    }
    // Flipping on every packet: each pass has news.
    void set_toggle_each_packet(bool on) {
        std::lock_guard lk(mu_);
        toggle_each_ = on;
    }
    // This is atomic, so start() and latency_run read it without the lock.
    bool pressed() const { return pressed_; }
    // Sends the flipped state now (the stream goes on 1/60 s later) and gives
    // the time its last byte reached the pty.
    std::int64_t toggle() {
        {
            std::lock_guard lk(mu_);
            pressed_ = !pressed_;
            // The send happens under mu_ so it cannot interleave with run()'s own send. Moving
            // next_ a full period on keeps the stream from repeating the old state right after.
            dev_.send_stream(gc_packet(pressed_));
            next_ = Clock::now() + PACKET_PERIOD;
        }
        cv_.notify_all();
        // This waits up to 1 s for the write, then returns whatever time the observer recorded
        // last.
        dev_.wait_written(1.0);
        return last_write_ns_;
    }

private:
    // wait_until returns true once quit_ is set or the deadline passes. A toggle's notify only
    // makes it re-check against the new next_.
    void run() {
        std::unique_lock lk(mu_);
        next_ = Clock::now();
        while (!quit_) {
            if (cv_.wait_until(lk, next_, [&] { return quit_ || Clock::now() >= next_; })) {
                if (quit_) break;
                if (toggle_each_) pressed_ = !pressed_;
                dev_.send_stream(gc_packet(pressed_));
                next_ += PACKET_PERIOD;
                // When sending fell more than a period behind, the schedule restarts from now, so
                // the pad does not send a burst to catch up.
                if (next_ < Clock::now()) next_ = Clock::now() + PACKET_PERIOD;
            }
        }
    }

    FakeDevice& dev_;
    std::mutex mu_;
    std::condition_variable cv_;
    Clock::time_point next_{};
    // Both threads flip this under mu_, and readers elsewhere take no lock.
    std::atomic<bool> pressed_{false};
    bool toggle_each_ = false;
    bool quit_ = false;
    std::atomic<std::int64_t> last_write_ns_{0};
    std::thread thread_;
};

// ---- The screen ----

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The tolerance applies per channel, not as a distance: {100,100,100} is near {120,90,100} at tol
// 24.
struct Rgb {
    int r, g, b;
    bool near(const Rgb& o, int tol) const {
        return std::abs(r - o.r) <= tol && std::abs(g - o.g) <= tol && std::abs(b - o.b) <= tol;
    }
};

class Screen {
public:
    // This retries every 100 ms, 50 times, which gives the server about 5 s.
    Screen() : dpy_(XOpenDisplay(nullptr)) {
        // A busy server can refuse a connection for a moment.
        for (int i = 0; i < 50 && !dpy_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            dpy_ = XOpenDisplay(nullptr);
        }
        if (!dpy_) throw std::runtime_error("no X server: set DISPLAY to an Xvfb at 1920x1080x24");
        // Xlib's default handler ends the process. With this one, calls such as
        // XGetWindowAttributes on a window that vanished just fail, and their results are checked.
        XSetErrorHandler(ignore_x_errors);
    }
    ~Screen() { XCloseDisplay(dpy_); }

    // The viewable top-level window of a process (_NET_WM_PID), if any.
    std::optional<Window> window_of(pid_t pid) {
        Window root_ret = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        std::optional<Window> found;
        // Only direct children of the root are searched, and the first viewable one whose
        // _NET_WM_PID equals pid is taken.
        if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_ret, &parent, &children, &n)) return found;
        const Atom pid_atom = XInternAtom(dpy_, "_NET_WM_PID", False);
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(dpy_, children[i], &attrs) || attrs.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Xlib hands back format-32 properties as an array of long, so the single item is read
            // as an unsigned long.
            if (XGetWindowProperty(dpy_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = children[i];
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return found;
    }

    std::pair<int, int> size(Window w) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy_, w, &attrs)) return {0, 0};
        return {attrs.width, attrs.height};
    }

    // The whole window, row by row.
    std::vector<Rgb> grab(Window w, int width, int height) {
        std::vector<Rgb> out;
        // One request covers the whole window. The pixels come out row by row at y * width + x,
        // which find_probe indexes; on failure the result is empty.
        XImage* img = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                                ZPixmap);
        if (!img) return out;
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(rgb(img, XGetPixel(img, x, y)));
        XDestroyImage(img);
        return out;
    }

    std::optional<Rgb> pixel(Window w, int x, int y) {
        // One 1x1 request per call, which latency_run polls every 0.25 ms.
        XImage* img = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return std::nullopt;
        const Rgb c = rgb(img, XGetPixel(img, 0, 0));
        XDestroyImage(img);
        return c;
    }

    // Where a person's hand would put it: the events a moving mouse sends.
    void move_pointer(Window w, int x, int y) {
        XWarpPointer(dpy_, None, w, 0, 0, 0, 0, x, y);
        XFlush(dpy_);
    }

    void close(Window w) {
        // This sends WM_DELETE_WINDOW as a WM_PROTOCOLS client message, the request to close that
        // a window manager sends.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, w, False, NoEventMask, &ev);
        XFlush(dpy_);
    }

private:
    // The fixed shifts fit masks of 0xFF0000, 0xFF00 and 0xFF, as on the 24-bit screen that usage
    // asks for.
    static Rgb rgb(XImage* img, unsigned long p) {
        return {static_cast<int>((p & img->red_mask) >> 16), static_cast<int>((p & img->green_mask) >> 8),
                static_cast<int>(p & img->blue_mask)};
    }

    Display* dpy_;
};

// Polls every 5 ms and returns true as soon as pred holds, or false once the time is up. pred is
// always tested at least once.
bool wait_for(const std::function<bool()>& pred, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// ---- One program under measurement ----

struct Probe {
    // The window pixel chosen by find_probe, and the colours it showed with the button down and
    // up.
    int x = 0, y = 0;
    Rgb pressed{}, released{};
};

class Target {
public:
    // home_, dev_ and screen_ are built before this body runs, so the temporary home and the port
    // name exist here, and a missing X server throws before anything is launched.
    Target(const Options& opt, const Geometry& g) : geo_(g) {
        std::vector<std::string> argv;
        std::map<std::string, std::string> env;
        // With no device there is no Pad, so pad() is null and nothing streams.
        if (!opt.no_device) pad_ = std::make_unique<Pad>(dev_);
        if (opt.baseline) {
            argv = {KORVI_BASELINE_BINARY, dev_.port_name(), std::to_string(g.win_w), std::to_string(g.win_h)};
            env = environment_with({{"SDL_VIDEODRIVER", "x11"}});
        } else {
            // Only when a pad exists does the fake device get install_handshake.
            if (pad_) install_handshake(dev_, {});
            const fs::path config = home_ / ".config";
            write_pad_skin(config / "korvi" / "skins" / "pad", g.skin_w, g.skin_h);
            std::string sizes;
            // A window size entry is written only when the window differs from the skin. "1080"
            // gives "skins/pad:Default": [1920, 1080]; "native" leaves the object empty.
            if (g.win_w != g.skin_w || g.win_h != g.skin_h)
                sizes = "\"skins/pad:Default\": [" + std::to_string(g.win_w) + ", " + std::to_string(g.win_h) + "]";
            // Update checks and startup help are off, the skins folder is named, and the port
            // appears only when there is a device.
            write_text_file(config / "korvi" / "settings.json",
                            "{\"disable_update_check\": true, \"disable_fw_update_check\": true, "
                            "\"show_startup_help\": false, " +
                                (pad_ ? "\"port\": \"" + dev_.port_name() + "\", " : std::string()) +
                                "\"skins_dirs\": [\"skins\"], \"skin_window_sizes\": {" + sizes + "}}");
            argv = {opt.korvi};
            // HOME and XDG_CONFIG_HOME point at the temporary home, where the settings and the
            // skin were just written.
            env = environment_with({{"HOME", home_.path().string()},
                                    {"XDG_CONFIG_HOME", config.string()},
                                    {"KORVI_PORT_LIST", pad_ ? dev_.port_name() : std::string()},
                                    {"SDL_VIDEODRIVER", "x11"}});
        }
        proc_ = std::make_unique<Subprocess>(argv, env);
    }
    // Asks the window to close and waits up to 10 s before killing. The members then go in reverse
    // order, so the process is gone before the pad stops and the device closes.
    ~Target() {
        if (window_) screen_.close(*window_);
        if (!proc_->wait(10.0)) proc_->kill();
    }

    pid_t pid() const { return proc_->pid(); }
    // The stream, unless the program runs with no device.
    Pad* pad() { return pad_.get(); }
    Screen& screen() { return screen_; }
    Window window() const { return *window_; }
    std::string diagnose() const { return "stdout:\n" + proc_->out() + "\nstderr:\n" + proc_->err(); }

    // Waits for the window at its size with the skin drawn, then finds the
    // button's pixel: the middle of what changes between pressed and released.
    Probe start() {
        // The assignment inside the predicate keeps the last lookup, so window_ is set whenever
        // this succeeds.
        if (!wait_for([&] { return (window_ = screen_.window_of(pid())).has_value(); }, 60.0))
            throw std::runtime_error("no window appeared\n" + diagnose());
        if (!wait_for([&] { return screen_.size(*window_) == std::pair{geo_.win_w, geo_.win_h}; }, 30.0)) {
            const auto [w, h] = screen_.size(*window_);
            throw std::runtime_error("window is " + std::to_string(w) + "x" + std::to_string(h) + ", not " +
                                     std::to_string(geo_.win_w) + "x" + std::to_string(geo_.win_h));
        }
        // No probe is needed without a device, so start() returns an empty Probe.
        sleep_s(1.5);  // the skin is on show once the stream was seen
        if (!pad_) return {};
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Pressing first when released makes the first grab always show the button down and
            // the second show it up. Each try waits 0.4 s, up to 5 tries.
            if (!pad_->pressed()) pad_->toggle();
            sleep_s(0.4);
            const auto down = screen_.grab(*window_, geo_.win_w, geo_.win_h);
            pad_->toggle();
            sleep_s(0.4);
            const auto up = screen_.grab(*window_, geo_.win_w, geo_.win_h);
            if (auto p = find_probe(down, up)) return *p;
        }
        throw std::runtime_error("the button's pixel does not change with the button\n" + diagnose());
    }

private:
    // A pixel counts as changed when any channel differs by more than 24. Every other pixel is
    // scanned, and its depth is how many steps its cross of changed pixels reaches in all four
    // directions, capped at 64. The first deepest pixel is kept.
    std::optional<Probe> find_probe(const std::vector<Rgb>& down, const std::vector<Rgb>& up) const {
        const int w = geo_.win_w, h = geo_.win_h;
        if (down.size() != up.size() || down.empty()) return std::nullopt;
        auto changed = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= w || y >= h) return false;
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            // y * w + x matches the row order that grab fills.
            return !down[i].near(up[i], 24);
        };
        // A pixel deep inside the changed area: its neighbours some way off changed too.
        std::optional<Probe> best;
        long best_depth = -1;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2) {
                if (!changed(x, y)) continue;
                long depth = 0;
                while (depth < 64 && changed(x - depth - 1, y) && changed(x + depth + 1, y) &&
                       changed(x, y - depth - 1) && changed(x, y + depth + 1))
                    ++depth;
                if (depth > best_depth) {
                    best_depth = depth;
                    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
                    best = Probe{x, y, down[i], up[i]};
                }
            }
        // A depth below 3, such as a scattered edge pixel, gives no probe, and start() tries
        // again.
        if (best_depth < 3) return std::nullopt;
        return best;
    }

    Geometry geo_;
    TempDir home_;
    FakeDevice dev_;
    std::unique_ptr<Pad> pad_;
    Screen screen_;
    std::unique_ptr<Subprocess> proc_;
    std::optional<Window> window_;
};

// ---- Figures ----

double quantile(std::vector<double> v, double q) {
    // This works on a sorted copy and interpolates at q * (n - 1). For {10,20,30,40}, q = 0.5
    // gives pos 1.5 and 25, and q = 0.99 gives pos 2.97 and 39.7. It gives NaN when there are no
    // values.
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const auto hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

// The first three fields of /proc/loadavg: the 1, 5 and 15 minute load averages.
std::string load_average() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct LatencyRun {
    double p50, p99, worst;
    int missed;
};

// Before each press it waits 20 ms plus a random phase within one 1/60 s period, so the toggles
// land at varying points of the stream. It then polls the probe pixel for up to 500 ms.
LatencyRun latency_run(const Options& opt, const Geometry& g, std::mt19937& rng) {
    Target t(opt, g);
    const Probe probe = t.start();
    std::printf("  pid %d, probe pixel (%d, %d)\n", static_cast<int>(t.pid()), probe.x, probe.y);
    std::fflush(stdout);
    std::uniform_real_distribution<double> phase(0.0, 1.0 / 60.0);
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < opt.presses; ++i) {
        // A settled picture, then a random phase against the program's loop.
        sleep_s(0.02 + phase(rng));
        const std::int64_t sent = t.pad()->toggle();
        const Rgb want = t.pad()->pressed() ? probe.pressed : probe.released;
        auto next = Clock::now();
        std::optional<std::int64_t> seen;
        // A press not seen within 500 ms counts as missed and stays out of the percentiles.
        while (now_ns() - sent < 500'000'000) {
            const std::int64_t before = now_ns();
            const auto c = t.screen().pixel(t.window(), probe.x, probe.y);
            if (c && c->near(want, 8)) {
                // The time taken before the read is used, so the 1x1 read's own round trip is not
                // added to the latency.
                seen = before;  // the read that began here found it
                break;
            }
            // Polls follow a fixed 0.25 ms schedule, so a slow read does not push later ones back;
            // sleep_until returns at once when behind.
            next += std::chrono::microseconds(250);
            std::this_thread::sleep_until(next);
        }
        if (seen)
            ms.push_back(static_cast<double>(*seen - sent) / 1e6);
        else
            ++missed;
    }
    // When every press is missed, ms is empty and all three figures are NaN.
    return {quantile(ms, 0.5), quantile(ms, 0.99), ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end()), missed};
}

struct Ticks {
    long long total = 0;
    std::map<int, std::pair<std::string, long long>> threads;  // tid -> name, ticks
};

// The process name sits in parentheses and may hold spaces or ')', so the last ')' is searched.
// close + 2 skips ") ". The result is utime + stime in clock ticks, or -1 if the file cannot be
// read.
long long stat_ticks(const std::string& path, std::string* name) {
    std::ifstream f(path);
    std::string line;
    if (!std::getline(f, line)) return -1;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return -1;
    if (name) *name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields after the name start at the state (3rd); utime is the 14th, stime the 15th.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// The whole-process total, plus one entry per thread from /proc/<pid>/task keyed by tid. Threads
// whose stat cannot be read are skipped.
Ticks ticks_of(pid_t pid) {
    Ticks t;
    const std::string base = "/proc/" + std::to_string(pid);
    t.total = stat_ticks(base + "/stat", nullptr);
    for (const auto& e : fs::directory_iterator(base + "/task")) {
        std::string name;
        const long long v = stat_ticks(e.path().string() + "/stat", &name);
        if (v >= 0) t.threads[std::atoi(e.path().filename().c_str())] = {name, v};
    }
    return t;
}

// After 2 s of settling, ticks are sampled before and after opt.seconds. At 100 ticks a second,
// 250 ticks over 10 s of wall time give 25 % of a core.
double cpu_run(const Options& opt, const Geometry& g) {
    Target t(opt, g);
    t.start();
    std::printf("  pid %d\n", static_cast<int>(t.pid()));
    std::fflush(stdout);
    // "live" flips the button on every packet, so each packet differs from the last. "still"
    // repeats the same one.
    if (t.pad()) t.pad()->set_toggle_each_packet(opt.input == "live");
    // In the middle of the window: without a device the bar and the skin's
    // name box show while it rests there.
    if (opt.pointer_rest) t.screen().move_pointer(t.window(), g.win_w / 2, g.win_h / 2);
    sleep_s(2.0);
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    const Ticks a = ticks_of(t.pid());
    const auto t0 = Clock::now();
    if (opt.pointer) {
        // The pointer sweeps the middle of the window at 125 Hz, below the menu bar's hover band.
        const auto end = Clock::now() + std::chrono::duration<double>(opt.seconds);
        for (int i = 0; Clock::now() < end; ++i) {
            const int span = std::max(1, g.win_w / 2);
            t.screen().move_pointer(t.window(), g.win_w / 4 + (i * 7) % span, g.win_h / 2 + (i % 20));
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    } else {
        sleep_s(opt.seconds);
    }
    const Ticks b = ticks_of(t.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double pct = 100.0 * static_cast<double>(b.total - a.total) / hz / wall;
    std::vector<std::pair<double, std::string>> per;
    for (const auto& [tid, v] : b.threads) {
        const auto it = a.threads.find(tid);
        // A thread started after the first sample counts from zero. A thread that ended before the
        // second sample is absent from b and not shown.
        const long long d = v.second - (it == a.threads.end() ? 0 : it->second.second);
        if (d > 0) per.emplace_back(100.0 * static_cast<double>(d) / hz / wall, v.first);
    }
    // Sorting through reverse iterators puts the largest shares first, and only the top four are
    // printed.
    std::sort(per.rbegin(), per.rend());
    std::printf("  threads:");
    for (std::size_t i = 0; i < per.size() && i < 4; ++i) std::printf(" %s %.1f %%", per[i].second.c_str(), per[i].first);
    std::printf("\n");
    return pct;
}

void usage() {
    std::fprintf(stderr,
                 "usage: korvi_measure latency|cpu [--size 1080|native|360] [--runs N] [--presses N]\n"
                 "                     [--seconds S] [--input live|still] [--pointer] [--pointer-rest]\n"
                 "                     [--no-device] [--baseline] [--korvi PATH]\n"
                 "DISPLAY names the X server (an Xvfb at 1920x1080x24).\n");
}

int run(int argc, char** argv) {
    Options opt;
    if (argc < 2) {
        usage();
        return 2;
    }
    opt.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--size")
            opt.size = value();
        else if (a == "--runs")
            opt.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--presses")
            opt.presses = std::max(1, std::atoi(value().c_str()));
        else if (a == "--seconds")
            opt.seconds = std::max(1.0, std::atof(value().c_str()));
        else if (a == "--input")
            opt.input = value();
        else if (a == "--baseline")
            opt.baseline = true;
        else if (a == "--pointer")
            opt.pointer = true;
        else if (a == "--pointer-rest")
            opt.pointer_rest = true;
        else if (a == "--no-device")
            opt.no_device = true;
        else if (a == "--korvi")
            opt.korvi = value();
        else {
            usage();
            return 2;
        }
    }
    // --no-device is only accepted for cpu and without --baseline, since latency needs the pad to
    // toggle and the baseline is given the port on its command line.
    if ((opt.mode != "latency" && opt.mode != "cpu") || (opt.input != "live" && opt.input != "still") ||
        (opt.no_device && (opt.mode != "cpu" || opt.baseline))) {
        usage();
        return 2;
    }
    const Geometry g = geometry_of(opt.size);
    const char* accel = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
    // The c_str() pointers of the temporary strings stay valid until this full expression ends,
    // which covers the printf.
    std::printf("%s %s, window %dx%d (skin %dx%d)%s%s, load %s\n", opt.baseline ? "baseline" : "korvi", opt.mode.c_str(),
                g.win_w, g.win_h, g.skin_w, g.skin_h,
                opt.mode == "cpu" ? ((opt.no_device ? std::string(", no device") : ", input " + opt.input) +
                                     (opt.pointer ? ", pointer moving" : "") + (opt.pointer_rest ? ", pointer resting" : ""))
                                        .c_str()
                                  : "",
                accel ? (std::string(", SDL_FRAMEBUFFER_ACCELERATION=") + accel).c_str() : "", load_average().c_str());
    // The fixed seed repeats the phase sequence from one invocation to the next. Sharing rng
    // across runs gives each run different phases.
    std::mt19937 rng(12345);
    std::vector<double> figures;
    for (int r = 1; r <= opt.runs; ++r) {
        if (opt.mode == "latency") {
            const LatencyRun lr = latency_run(opt, g, rng);
            std::printf("run %d: p50 %.1f ms, p99 %.1f ms, worst %.1f ms, %d missed, load %s\n", r, lr.p50, lr.p99,
                        lr.worst, lr.missed, load_average().c_str());
            // Each latency run adds its p99, so the summary is the median, min and max of those.
            // runs is at least 1, so figures is never empty here.
            figures.push_back(lr.p99);
        } else {
            const double pct = cpu_run(opt, g);
            std::printf("run %d: %.1f %% of a core, load %s\n", r, pct, load_average().c_str());
            figures.push_back(pct);
        }
        std::fflush(stdout);
    }
    std::printf("%s over %d runs: median %.1f, min %.1f, max %.1f\n", opt.mode == "latency" ? "p99" : "CPU %",
                opt.runs, quantile(figures, 0.5), *std::min_element(figures.begin(), figures.end()),
                *std::max_element(figures.begin(), figures.end()));
    return 0;
}

}  // namespace
}  // namespace korvi::testing

int main(int argc, char** argv) {
    // Xlib requires this to come before any other Xlib call in a program with threads.
    XInitThreads();
    try {
        // Errors from option parsing, geometry_of, Screen or Target end here with status 1.
        return korvi::testing::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvi_measure: %s\n", e.what());
        return 1;
    }
}
