// GoogleTest prints std::u16string as UTF-8 itself; this header only keeps the include stable.
#pragma once

#include <gtest/gtest.h>
