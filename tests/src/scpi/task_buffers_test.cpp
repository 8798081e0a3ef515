// The handlers' working buffers: upper-casing of text parameters, and one set
// of buffers per task.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "src/scpi/task_buffers.h"

namespace {

TEST(TaskBuffers, TextsUpTo127CharactersAreUpperCasedLongerOnesReturnedAsGiven) {
    std::string text(128, 'a');
    text[0] = 's';
    // Index 126 is the last of the 127 characters converted; the digit there must pass unchanged.
    text[126] = '1';
    char* upper = scpi_stringToUpper(text.c_str(), 127);
    EXPECT_EQ(std::string(upper), "S" + std::string(125, 'A') + "1");
    EXPECT_EQ(std::string(scpi_stringToUpper("(sens1)x", 7)), "(SENS1)");  // only `length` characters
    // One character over the limit gives back the caller's own pointer, not a buffer, with its
    // case unchanged.
    EXPECT_EQ(scpi_stringToUpper(text.c_str(), 128), text.c_str());
    EXPECT_EQ(text, "s" + std::string(125, 'a') + "1a");
}

TEST(TaskBuffers, EveryTaskHasItsOwn) {
    char* upperHere = scpi_stringToUpper("here", 4);
    scpi_resp_str[0] = 'H';
    fastModeConversionDone = true;
    char* upperThere = nullptr;
    char* respThere = nullptr;
    // Starts true so that the false expected below can only come from the thread's own flag.
    bool fastThere = true;
    std::thread([&] {
        upperThere = scpi_stringToUpper("there", 5);
        respThere = scpi_resp_str;
        fastThere = fastModeConversionDone;
    }).join();
    EXPECT_NE(upperThere, upperHere);
    EXPECT_EQ(std::string(upperHere), "HERE");
    // Only addresses are compared, as the other task has ended.
    EXPECT_NE(respThere, scpi_resp_str);
    // Both names mean one buffer, so writing through either overwrites the other.
    EXPECT_EQ(scpi_resp_str, standard_tmp_scpi_buff);
    EXPECT_FALSE(fastThere);
    fastModeConversionDone = false;
}

}  // namespace
