// A numeric locale whose decimal point is a comma, for the time of a test:
// an installed one, or else one compiled into a private directory from the
// locale sources. name stays empty when none could be had.
#pragma once
#include <string>

struct CommaLocale {
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    std::string name;
    std::string private_dir;
};
