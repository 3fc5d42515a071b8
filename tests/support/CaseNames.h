#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace quorvane::test {

// Names parameterised cases after their `name` field; GoogleTest accepts only
// letters, digits and underscores there.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    }
};

} // namespace quorvane::test
