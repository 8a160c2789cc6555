#pragma once
// Device-side model of the MemPak commands: GetN64PakType, ReadN64Pak,
// WriteN64Pak, ReadVirtualPak and WriteVirtualPak over two 32768-byte paks.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_flash.h"

namespace korvi::testing {

class FakeMemPak {
public:
    FakeMemPak();
    std::optional<std::optional<ModelReply>> handle(std::string_view cmd, ByteView params);

    // Answers to GetN64PakType in turn, the last one repeated; nothing: silence.
    void set_pak_types(std::vector<std::optional<std::string>> texts);
    void fault(std::string_view cmd, Fault f, int count = 1, std::optional<int> where = std::nullopt);
    void set_late_s(double s);
    void set_n64(Bytes image);
    void set_virtual(Bytes image);

    Bytes n64() const;
    Bytes virtual_pak() const;
    std::size_t count(std::string_view cmd) const;

private:
    mutable std::mutex m_;
    Bytes n64_, vpak_;
    std::vector<std::optional<std::string>> types_{std::string("Memory")};
    std::size_t type_idx_ = 0;
    std::vector<std::string> seen_;
    FaultPlan faults_;
};

}  // namespace korvi::testing
