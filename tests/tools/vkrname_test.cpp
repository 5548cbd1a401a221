/*
 * Runs the built vkrname tool through the shell and checks its output and exit code. Encoding must
 * give the same bytes as the name stored in the program, and decoding must give the text back.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "core/stored_names.h"

namespace {

struct Result {
    int status;
    std::string out;
};

// Runs the built tool with fixed arguments and collects what it prints.
Result RunVkrName(const std::string& args) {
    // The shell splits the arguments, so '' reaches the tool as one empty argument.
    const std::string cmd = std::string(VKR_BINARY_DIR) + "/tools/vkrname/vkrname " + args + " 2>/dev/null";
    Result r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string ToHex(const char* s) {
    std::string out;
    char b[3];
    for (; *s; ++s) {
        // Without the cast a negative char would be widened to ffffff.. and cut to the wrong
        // digits.
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*s));
        out += b;
    }
    return out;
}

TEST(VkrName, EncodesAsTheBuildDoesAndDecodesBack) {
    const std::string hex = ToHex(kNameSettingsText.data());
    Result enc = RunVkrName("encode config.ini");
    EXPECT_EQ(enc.status, 0);
    EXPECT_EQ(enc.out, hex + "\n");
    Result dec = RunVkrName("decode " + hex);
    EXPECT_EQ(dec.status, 0);
    EXPECT_EQ(dec.out, "config.ini\n");
}

TEST(VkrName, RefusesBadInput) {
    // In turn: a character that isn't a hex digit, then an odd number of digits.
    EXPECT_EQ(RunVkrName("decode 0g").status, 1);
    EXPECT_EQ(RunVkrName("decode 123").status, 1);
    EXPECT_EQ(RunVkrName("decode 4100").status, 1);  // a zero byte
    EXPECT_EQ(RunVkrName("encode ''").status, 1);
    EXPECT_EQ(RunVkrName("frobnicate x").status, 2);
}

}  // namespace
