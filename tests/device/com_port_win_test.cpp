// The COM backend against the fake device: the device runs as a Linux
// program on a pseudo-terminal that Wine maps to a COM port
// (dosdevices/comN); scripts/windows/test starts it and names the port in
// KORVI_TEST_COM_PORT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "device/protocol.h"
#include "device/serial_port.h"

namespace korvi {
namespace {

// Reads until one frame (up to its delimiter) has arrived or the port fails.
std::optional<Packet> read_packet(SerialPort& port) {
    Bytes line;
    PortWaker waker;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
        auto ready = port.wait_readable(std::chrono::milliseconds(50), waker);
        if (!ready) return std::nullopt;
        std::uint8_t buf[256];
        auto got = port.read(buf);
        if (!got) return std::nullopt;
        for (std::size_t i = 0; i < got.value(); ++i) {
            if (buf[i] != PKT_DELIM) {
                line.push_back(buf[i]);
                continue;
            }
            if (auto raw = decode_from_rx(line))
                if (auto packet = parse_raw_packet(*raw)) return packet;
            line.clear();
        }
    }
    return std::nullopt;
}

TEST(WindowsComPort, TalksToTheFakeDeviceThroughWinesPortMapping) {
    const char* name = std::getenv("KORVI_TEST_COM_PORT");
    if (!name || !*name) GTEST_SKIP() << "no COM port mapped to the fake device (scripts/windows/test maps one)";
    auto opened = open_serial_port(name, 115200);
    ASSERT_TRUE(opened) << opened.error().text;
    SerialPort& port = *opened.value();
    ASSERT_TRUE(port.set_baud(1000000)) << "the adapter's fast rate";
    ASSERT_TRUE(port.discard_input());
    const Bytes frame = build_cmd_frame(7, CMD_GET_DEVICE);
    ASSERT_TRUE(port.write_all(frame, std::chrono::seconds(5)));
    ASSERT_TRUE(port.flush());
    const auto reply = read_packet(port);
    ASSERT_TRUE(reply) << "no answer on " << name;
    EXPECT_EQ(reply->pkt_type, PKT_RESP);
    EXPECT_EQ(reply->seq_id, 7);
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "Korvi Test Adapter");
    port.close();
    EXPECT_FALSE(port.is_open());
}

TEST(WindowsComPort, AMissingPortSaysWhyInTheSystemsWords) {
    auto opened = open_serial_port("COM250", 115200);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text.rfind("could not open port COM250: ", 0), 0u) << opened.error().text;
    EXPECT_NE(opened.error().text.find("(error "), std::string::npos) << opened.error().text;
}

}  // namespace
}  // namespace korvi
