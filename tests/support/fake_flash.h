#pragma once
// Device-side models of the maintenance commands, apart from any transport:
// FakeFlash answers GetFWFN, RequestBootloader and FlashUpdate and keeps the
// pages it was sent; FakeMemPak (fake_mempak.h) answers the pak commands.
// Each has fault knobs (silence, NACK, wrong length, wrong CRC, late reply).
// attach_models() puts them behind the pty FakeDevice; the maintenance unit
// tests call handle() directly from an in-process host.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/protocol.h"

namespace korvi::testing {

class FakeDevice;

// A model's answer: the payload and how long after the command it arrives.
struct ModelReply {
    Bytes payload;
    double delay_s = 0.0;
    std::uint8_t pkt_type = PKT_RESP;
};

enum class Fault {
    silence,       // no reply
    nack,          // "?:" + command name
    wrong_length,  // one byte too many or too few
    wrong_crc,     // the CRC byte(s) flipped
    late,          // the right reply, after late_s
    ack_text,      // "OK:" + command name instead of data
};

// Faults for the next `count` commands of a name, optionally only at one
// place (a page number, a pak address, the n-th bootloader request from 1).
class FaultPlan {
public:
    void add(std::string_view cmd, Fault fault, int count = 1, std::optional<int> where = std::nullopt);
    std::optional<Fault> take(std::string_view cmd, int where);
    double late_s = 1.0;

private:
    struct Rule {
        std::string cmd;
        Fault fault;
        int count;
        std::optional<int> where;
    };
    std::vector<Rule> rules_;
};

// Applies a fault to a correct reply (crc_bytes: how many trailing bytes are its CRC).
std::optional<ModelReply> apply_fault(std::optional<Fault> fault, std::string_view cmd, ModelReply good,
                                      std::size_t crc_bytes, double late_s);

class FakeFlash {
public:
    FakeFlash();
    // Answers one command, or nothing when it is not ours. Thread-safe.
    std::optional<std::optional<ModelReply>> handle(std::string_view cmd, ByteView params);

    // ---- Knobs ----
    void set_fwfn(std::optional<Bytes> fwfn);  // nothing: GetFWFN unanswered
    // The n-th RequestBootloader (from 1) is ACKed, 0 never; earlier ones get
    // NACKs when nack_before, else silence.
    void set_boot_ack(int nth, bool nack_before = false, double ack_delay_s = 0.0);
    void fault(std::string_view cmd, Fault f, int count = 1, std::optional<int> where = std::nullopt);
    void set_late_s(double s);

    // ---- Observation ----
    Bytes image() const;  // the 124928 bytes written so far (zeros elsewhere)
    std::vector<int> page_writes() const;  // page numbers in the order received
    int boot_requests() const;
    std::vector<std::string> boot_versions() const;
    bool in_bootloader() const;

private:
    mutable std::mutex m_;
    std::optional<Bytes> fwfn_;
    int boot_ack_nth_ = 1;
    bool boot_nack_before_ = false;
    double boot_ack_delay_s_ = 0.0;
    int boot_requests_ = 0;
    std::vector<std::string> boot_versions_;
    bool in_bootloader_ = false;
    Bytes image_;
    std::vector<int> page_writes_;
    FaultPlan faults_;
};

class FakeMemPak;

// Installs the models' commands on the pty fake (either may be null). Late
// replies are sent from a timer thread owned by the returned object, which
// must be destroyed before the device. pace_rx_baud makes each command take
// its line time to "arrive" before it is answered, as a real UART would.
class ModelBridge {
public:
    ModelBridge(FakeDevice& device, FakeFlash* flash, FakeMemPak* pak, std::optional<std::int64_t> pace_rx_baud = {});
    ~ModelBridge();
    ModelBridge(const ModelBridge&) = delete;
    ModelBridge& operator=(const ModelBridge&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvi::testing

namespace korvi::testing {

// A release file: the image, a 64-byte FWID, the FWFN and the CRC-32 pair
// (little-endian), computed here bit by bit apart from the product's zlib use.
Bytes make_release_file(ByteView image, ByteView fwfn, std::string_view fwid = "KORVI-TEST");
// A 124928-byte image whose pages differ from each other.
Bytes make_test_image(std::uint32_t seed = 1);

}  // namespace korvi::testing
