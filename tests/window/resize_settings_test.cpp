// A window drag on the render thread: the sizes it stores reach the file from
// the settings writer, never from the thread that draws.
#include <mutex>
#include <thread>

#include "app/settings_json.h"
#include "render_fixture.h"
#include "util/fs.h"

namespace korvi::testing {
namespace {

class ResizeSettings : public RenderCore {
protected:
    // The test's thread plays the render thread; writes are counted by thread.
    void use_counting_disk() {
        settings = std::make_unique<Settings>(
            (tmp / "settings.json").string(), [this](const std::filesystem::path& path, std::string_view text) {
                {
                    std::lock_guard lock(mu);
                    if (std::this_thread::get_id() == render_thread) ++render_thread_writes;
                    ++writes;
                }
                return util::write_file_atomic(path, text);
            });
        settings->set("show_startup_help", false);
        ASSERT_TRUE(settings->flush());
        std::lock_guard lock(mu);
        render_thread_writes = writes = 0;
    }
    // The store's writer calls back into this fixture: it goes before the counters do.
    void TearDown() override {
        RenderCore::TearDown();
        settings.reset();
    }

    const std::thread::id render_thread = std::this_thread::get_id();
    std::mutex mu;
    int render_thread_writes = 0;
    int writes = 0;
};

TEST_F(ResizeSettings, ADragWritesNothingOnTheRenderThread) {
    use_counting_disk();
    add_skin("pad", "n64", "Pad");
    start(catalog());
    for (int i = 1; i <= 40; ++i) user_resize(300 + i, 200 + i);
    EXPECT_EQ(settings->get("skin_window_sizes")["pad:Default"], Json::array({340, 240}));
    ASSERT_TRUE(settings->flush());
    {
        std::lock_guard lock(mu);
        EXPECT_EQ(render_thread_writes, 0);
        EXPECT_GE(writes, 1);
    }
    const auto on_disk = parse_settings_json(read_text_file(tmp / "settings.json"));
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_EQ((*on_disk)["skin_window_sizes"]["pad:Default"], Json::array({340, 240}));
}

}  // namespace
}  // namespace korvi::testing
