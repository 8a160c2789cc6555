// A .mpk file chosen by the user is outside input: any file that is not a
// whole 32768-byte image is refused before the first command goes out, and a
// whole one goes out block by block, exactly as it is in the file.
#include <cstddef>
#include <cstdint>

#include "app/constants.h"
#include "fuzz_maintenance_files_common.h"
#include "maintenance/mempak.h"

using namespace korvi;
using korvi::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::scratch_file("pak.mpk");
    const Bytes cmd(CMD_WRITE_N64PAK.begin(), CMD_WRITE_N64PAK.end());
    const std::atomic<bool> cancel{false};

    fuzzing::write_file(path, data, size);
    fuzzing::ScriptedChannel as_is;
    run_pak_op(as_is, path, cmd, "write", cancel);
    check((size == static_cast<std::size_t>(MEMPAK_TOTAL)) == !as_is.sent.empty());
    check(!as_is.progress_left());

    // The input as the start of a whole image, to a device that confirms every block.
    Bytes image(data, data + std::min<std::size_t>(size, MEMPAK_TOTAL));
    image.resize(MEMPAK_TOTAL, 0);
    fuzzing::write_file(path, image.data(), image.size());
    fuzzing::ScriptedChannel device([](std::string_view, const Bytes& params, std::uint16_t seq) {
        const ByteView block(params.data() + 2, params.size() - 2);
        return Packet{PKT_RESP, seq, Bytes{mempak_crc(block)}};
    });
    run_pak_op(device, path, cmd, "write", cancel);
    check(device.sent.size() == static_cast<std::size_t>(MEMPAK_TOTAL / MEMPAK_CHUNK));
    Bytes written;
    for (std::size_t i = 0; i < device.sent.size(); ++i) {
        const auto& [name, params] = device.sent[i];
        const std::size_t addr = i * MEMPAK_CHUNK;
        check(name == CMD_WRITE_N64PAK && params.size() == 2 + static_cast<std::size_t>(MEMPAK_CHUNK));
        check(params[0] == (addr >> 8) && params[1] == (addr & 0xFF));
        written.insert(written.end(), params.begin() + 2, params.end());
    }
    check(written == image);
    check(!device.progress_left());
    return 0;
}
