#pragma once
// The build's constant facts about the product, as the tenant profile gives them.

#include <string>

struct BuildProfile {
    std::u16string productName;
    std::u16string schemeName;
    std::u16string version;
    std::u16string companyName;
};

// The build's profile (a fresh copy every call).
BuildProfile MakeBuildProfile();

// The build's profile, made once; it never changes while the program runs.
const BuildProfile& TheBuildProfile();
