// Full Unicode lower case, the same whatever the locale, with the final form of sigma.
#include "platform/unicode_classes.h"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeLower, MapsEveryCharacterWithFinalSigma) {
    struct Case {
        const char* text;
        const char* lower;
    };
    const Case cases[] = {
        {"Skin-A", "skin-a"},
        {"ÀÉÎ ŒÆ", "àéî œæ"},
        {"ΟΔΟΣ", "οδος"},                  // a sigma that ends the word
        {"ΟΔΟΣ ΣΤΟ", "οδος στο"},          // one ending a word, one starting the next
        {"Σ", "σ"},                        // alone: nothing cased before it
        {"ΑΣ'", "ας'"},                    // an apostrophe after it is skipped
        {"ΑΣ'Α", "ασ'α"},                  // ... and a letter after that keeps the middle form
        {"İstanbul", "i\xCC\x87stanbul"},  // the one two-character mapping
        {"ДРУГ", "друг"},
        {"a\xFF" "B", "a\xFF" "b"},        // a stray byte stays as it is
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::unicode_lower(c.text), c.lower) << c.text;
}

}  // namespace
