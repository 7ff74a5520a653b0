#include <gtest/gtest.h>

#include "Monitor.h"

TEST(Monitor, MessageCarriesUtf16TextAndFirstTerminatorByte)
{
    const std::string message = qbMonitorMessage("A\u4E2D");
    // data word 0, byte count 2*2+1 = 5, then 'A' 0, 0x2D 0x4E, 0
    const std::string expected("\0\0\0\0\0\0\0\0\x05\0\0\0A\0\x2D\x4E\0", 17);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(qbMonitorMessage("").size(), 13u);
}
