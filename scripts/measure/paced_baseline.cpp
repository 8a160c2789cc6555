// The floor the program is read against: a trivial SDL program of the same
// structure (a window surface, a loop paced at 60 Hz) that paints a rectangle
// whenever a packet arrives on the port, coloured by the A button it carries.
//
//   korvi_paced_baseline PORT WIDTH HEIGHT
#include <SDL.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/fake_device.h"

namespace {

// Raw mode, like the program's own termios backend: no line editing of the bytes.
int open_port(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PORT WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w < 1 || h < 1) return 2;
    // The same presentation path the program chooses on X11; the environment still wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Paced baseline", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
    if (!window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    const int fd = open_port(argv[1]);
    if (fd < 0) {
        std::perror("open port");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
    auto next = Clock::now();
    korvi::Bytes acc;
    bool pressed = false;
    for (;;) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev))
            if (ev.type == SDL_QUIT) return 0;

        bool arrived = false;
        std::uint8_t buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) acc.insert(acc.end(), buf, buf + n);
        for (auto it = acc.begin(); it != acc.end();) {
            if (*it != korvi::PKT_DELIM) {
                ++it;
                continue;
            }
            const korvi::Bytes frame(acc.begin(), it);
            it = acc.erase(acc.begin(), it + 1);
            const auto packet = korvi::testing::fakewire::unframe(frame);
            if (!packet || packet->payload.size() < 5) continue;
            arrived = true;
            pressed = (packet->payload[4] & 0x01) != 0;  // A is the low bit of the first GameCube byte
        }

        if (arrived) {
            SDL_Surface* s = SDL_GetWindowSurface(window);
            if (s) {
                SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 30, 30, 40));
                const SDL_Rect r{w / 2 - w / 10, h / 2 - h / 10, w / 5, h / 5};
                SDL_FillRect(s, &r, pressed ? SDL_MapRGB(s->format, 40, 220, 60) : SDL_MapRGB(s->format, 90, 90, 110));
                SDL_UpdateWindowSurface(window);
            }
        }
        next += period;
        const auto now = Clock::now();
        if (next < now) next = now;  // a late pass does not make the following ones hurry
        std::this_thread::sleep_until(next);
    }
}
