// The fake device as a program of its own, for the Windows test programs that
// run under Wine: they reach it through a COM port that Wine maps to its pty.
// Prints the pty's path on the first line of standard output, answers
// GetDevice with "Korvi Test Adapter" and acknowledges every other command,
// and ends when standard input closes, with the number of commands it saw on
// standard error.
#include <cstdio>
#include <iostream>
#include <string>

#include "device/protocol.h"
#include "support/fake_device.h"

int main() {
    korvi::testing::FakeDevice::Options options;
    options.ack_unknown = true;
    korvi::testing::FakeDevice dev(options);
    dev.reply_on(korvi::CMD_GET_DEVICE, "Korvi Test Adapter");
    std::cout << dev.slave_path() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    std::cerr << "fake device peer: " << dev.command_count() << " commands\n";
    return 0;
}
