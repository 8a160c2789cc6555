// A firmware file chosen by the user is outside input: a file of the wrong
// size or with a bad footer CRC is refused before the first command goes out,
// and a good file never gets past the family check of a device that does not
// answer or answers for another family (no bootloader request, no page);
// one of its family gets no page without the bootloader's ACK.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_maintenance_files_common.h"
#include "maintenance/fw_flash.h"

using namespace korvi;
using korvi::fuzzing::check;

namespace {

bool good_file(const Bytes& file) {
    const auto footer = parse_fw_footer(file);
    return footer && footer->crc_ok && footer->fwfn.size() == FW_FOOTER_FWFN_LEN;
}

// Flashes `file` to a device that says it is of family "OTHER" (or stays
// silent) and checks that nothing but the family question went out.
void flash_and_check(const Bytes& file, bool silent) {
    const std::string path = fuzzing::scratch_file("firmware.bin");
    fuzzing::write_file(path, file.data(), file.size());
    fuzzing::ScriptedChannel::Answer answer;
    if (!silent)
        answer = [](std::string_view cmd, const Bytes&, std::uint16_t seq) -> std::optional<Packet> {
            if (cmd != CMD_GET_FWFN) return std::nullopt;
            return Packet{PKT_RESP, seq, Bytes{1, 2, 3, 'O', 'T', 'H', 'E', 'R'}};
        };
    fuzzing::ScriptedChannel ch(answer);
    const FwUpdateOutcome outcome = flash_firmware_file(ch, path);
    const bool same_family = !silent && file.size() == FW_FILE_FOOTER_SIZE && std::equal(file.end() - 16 + 3, file.end() - 8,
                                                   reinterpret_cast<const std::uint8_t*>("OTHER"));
    if (!good_file(file)) {
        check(ch.sent.empty());
        check(outcome == FwUpdateOutcome::file_rejected);
    } else if (!same_family) {
        check(ch.sent.size() == 1 && ch.sent.front().first == CMD_GET_FWFN);
        check(outcome == FwUpdateOutcome::wrong_device);
    } else {
        // Its family: the bootloader is asked for, and without its ACK no page goes out.
        check(outcome == FwUpdateOutcome::no_bootloader);
        for (const auto& [cmd, params] : ch.sent) check(cmd == CMD_GET_FWFN || cmd == CMD_REQUEST_BOOT);
    }
    check(!ch.progress_left());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    flash_and_check(Bytes(data, data + size), true);
    // The input as the end of a file of the right size, so the footer is what varies.
    Bytes file(FW_FILE_FOOTER_SIZE, 0xFF);
    const std::size_t n = std::min(size, file.size());
    std::copy(data + (size - n), data + size, file.end() - static_cast<std::ptrdiff_t>(n));
    flash_and_check(file, size % 2 == 0);
    // The same with the footer's CRC made right, so the family check is what is tried.
    const std::size_t crc_at = file.size() - FW_FOOTER_CRC_LEN;
    const auto crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), file.data(), static_cast<uInt>(crc_at)));
    for (int i = 0; i < 4; ++i) {
        file[crc_at + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        file[crc_at + 4 + i] = static_cast<std::uint8_t>(~crc >> (8 * i));
    }
    check(good_file(file));
    flash_and_check(file, size % 2 == 0);
    return 0;
}
