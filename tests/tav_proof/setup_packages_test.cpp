// Every program, library and data file the tool uses comes from a package that
// scripts/setup installs (itself or as a dependency), so that a machine where something was
// installed by hand cannot hide a missing step.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

std::string Output(const std::string& command) {
    std::string text;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return text;
    std::array<char, 4096> buffer;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) text.append(buffer.data(), got);
    return text;
}

// The names in the `packages=( ... )` list of scripts/setup, comments dropped.
std::set<std::string> SetupPackages() {
    std::ifstream file(TAV_SOURCE_DIR "/scripts/setup");
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    const size_t start = script.find("packages=(");
    const size_t end = script.find("\n)", start);
    std::set<std::string> packages;
    if (start == std::string::npos || end == std::string::npos) return packages;
    std::istringstream lines(script.substr(start + 10, end - start - 10));
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word) packages.insert(word);
    }
    return packages;
}

// The package names of a Depends field: "a (>= 1), b | c:any" gives a, b and c (every
// alternative counts); version constraints and architecture qualifiers are dropped.
std::vector<std::string> PackageNames(const std::string& field) {
    std::vector<std::string> names;
    std::string name;
    bool inVersion = false, inQualifier = false;
    for (const char c : field + ",") {
        if (c == '(') inVersion = true;
        if (inVersion) {
            inVersion = c != ')';
            continue;
        }
        if (c == ':') inQualifier = true;
        if (c == ',' || c == '|' || c == ' ') {
            if (!name.empty()) names.push_back(name);
            name.clear();
            inQualifier = false;
        } else if (!inQualifier) {
            name += c;
        }
    }
    return names;
}

// Every installed package with the packages it depends on.
std::map<std::string, std::vector<std::string>> InstalledDependencies() {
    std::map<std::string, std::vector<std::string>> depends;
    std::istringstream lines(Output("dpkg-query -W -f='${Package}\\t${Depends}, ${Pre-Depends}\\n' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) depends[line.substr(0, tab)] = PackageNames(line.substr(tab + 1));
    }
    return depends;
}

// The package that installed a file, or "" (a file put there by hand).
std::string OwnerOf(const std::string& path) {
    const std::string answer = Output("dpkg-query -S '" + path + "' 2>/dev/null");
    const size_t colon = answer.find(':');
    return colon == std::string::npos ? "" : answer.substr(0, colon);
}

TEST(SetupPackagesTest, WhatTheToolUsesIsInstalledBySetup) {
    if (Output("command -v dpkg-query").empty()) GTEST_SKIP() << "no dpkg-query: not a Debian system";
    const std::set<std::string> listed = SetupPackages();
    ASSERT_FALSE(listed.empty()) << "no packages list in scripts/setup";
    // The closure of the list over the packages' dependencies.
    const auto depends = InstalledDependencies();
    std::set<std::string> reached(listed.begin(), listed.end());
    std::vector<std::string> queue(listed.begin(), listed.end());
    while (!queue.empty()) {
        const std::string package = queue.back();
        queue.pop_back();
        const auto found = depends.find(package);
        if (found == depends.end()) continue;
        for (const std::string& dependency : found->second)
            if (reached.insert(dependency).second) queue.push_back(dependency);
    }
    const auto covered = [&](const std::string& package) {
        // With or without an architecture suffix.
        return reached.count(package) || reached.count(package.substr(0, package.find(':')));
    };

    // The programs and data files it runs and reads.
    std::vector<std::string> files = {"/usr/bin/gs", "/usr/share/color/icc/ghostscript/default_cmyk.icc"};
    // The shared libraries the built tool is linked with.
    std::istringstream linked(Output("ldd '" TAV_PROOF_PATH "'"));
    std::string line;
    // "\tlibqpdf.so.29 => /lib/x86_64-linux-gnu/libqpdf.so.29 (0x...)"
    while (std::getline(linked, line)) {
        const size_t arrow = line.find("=> /");
        if (arrow == std::string::npos) continue;
        const size_t end = line.find(' ', arrow + 3);
        files.push_back(line.substr(arrow + 3, end == std::string::npos ? std::string::npos : end - arrow - 3));
    }
    ASSERT_GT(files.size(), 4u) << "ldd found no libraries";
    for (const std::string& file : files) {
        // Libraries are found under /lib through the merged /usr; dpkg knows one of the two.
        std::string owner = OwnerOf(file);
        if (owner.empty() && file.starts_with("/lib")) owner = OwnerOf("/usr" + file);
        if (owner.empty() && file.starts_with("/usr/lib")) owner = OwnerOf(file.substr(4));
        ASSERT_FALSE(owner.empty()) << file << " belongs to no package (installed by hand?)";
        EXPECT_TRUE(covered(owner)) << file << " comes from " << owner << ", which scripts/setup does not install";
    }
    for (const char* package : {"ghostscript", "qpdf", "libqpdf-dev", "liblcms2-dev", "libtiff-dev", "libpng-dev"})
        EXPECT_TRUE(listed.count(package)) << package << " is not in scripts/setup's list";
}

}  // namespace
