// Tests of loading and saving forms with controls (filled in below).
#include <gtest/gtest.h>
