// Loading plug-ins: the three exports of a complete one, really unloading it, and clear
// errors for a missing file, a file that is no library and a library that lacks an export.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "host/broker/plugin_library.h"
#include "host/testing/test_broker.h"

namespace {

using tavhost::PluginLibrary;
using tavhost::PluginLoadError;
using tavhost::TestBroker;

// The message of the PluginLoadError that loading `path` raises; fails the test if none is.
std::string LoadErrorOf(const std::string& path) {
    // A load that succeeds leaves the try block and reaches ADD_FAILURE, which records the failure
    // without stopping. The caller then gets an empty text, so its searches for the path fail as
    // well. An exception of another type is not caught here and reaches the test itself.
    try {
        PluginLibrary plugin(path);
    } catch (const PluginLoadError& error) {
        return error.what();
    }
    ADD_FAILURE() << "loading " << path << " raised nothing";
    return {};
}

TEST(PluginLibrary, CallsTheThreeExportsOfAPlugin) {
    TestBroker broker;
    PluginLibrary plugin(FAKE_PLUGIN_PATH);
    EXPECT_TRUE(plugin.IsOpen());
    EXPECT_EQ(plugin.Path(), FAKE_PLUGIN_PATH);
    // The base number with a start count of 0. This needs a library that is not still in memory
    // from an earlier load in the same process, as its count would show here.
    EXPECT_EQ(plugin.GetVersion(), 0x00090000u);

    EXPECT_EQ(plugin.Initialize(broker.LookupProc()), 1);
    EXPECT_NE(broker.Find("FakeInterface", "Ping", "FakePingProc"), nullptr);
    EXPECT_EQ(plugin.GetVersion(), 0x00090001u);

    // TAVInitialize makes a lookup of its own, so the log is emptied to leave just the one that
    // TAVTerminate makes.
    broker.ClearLog();
    plugin.Terminate();
    const auto log = broker.Log();
    // Stops the test unless there is one entry, since the next line indexes it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "Terminate");
}

TEST(PluginLibrary, CloseUnloadsSoThatTheNextLoadStartsAfresh) {
    TestBroker broker;
    {
        PluginLibrary plugin(FAKE_PLUGIN_PATH);
        ASSERT_EQ(plugin.Initialize(broker.LookupProc()), 1);
        ASSERT_EQ(plugin.GetVersion(), 0x00090001u);
        plugin.Close();
        EXPECT_FALSE(plugin.IsOpen());
        // After Close the exports' addresses point into unloaded code, so each of the three calls
        // has to throw before it jumps there.
        EXPECT_THROW(plugin.GetVersion(), std::logic_error);
        EXPECT_THROW(plugin.Initialize(broker.LookupProc()), std::logic_error);
        EXPECT_THROW(plugin.Terminate(), std::logic_error);
        plugin.Close();  // a second close does nothing
    }
    // The first load counted one start. If the library had stayed mapped, this would read
    // 0x00090001; a fresh load has gStarts back at 0.
    PluginLibrary again(FAKE_PLUGIN_PATH);
    EXPECT_EQ(again.GetVersion(), 0x00090000u) << "the library's start count survived dlclose";
}

TEST(PluginLibrary, AMissingFileNamesThePathAndTheLoadersReason) {
    const std::string path = "/nonexistent/dir/libmissing.so";
    const std::string message = LoadErrorOf(path);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;
}

TEST(PluginLibrary, AFileThatIsNoLibraryNamesThePath) {
    // The process id keeps test processes that run at the same time from sharing the file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("not-a-plugin-" + std::to_string(::getpid()) + ".so")).string();
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load is tried.
    std::ofstream(path) << "this is text, not an ELF object\n";
    const std::string message = LoadErrorOf(path);
    std::filesystem::remove(path);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("cannot load plug-in"), std::string::npos) << message;
}

TEST(PluginLibrary, AMissingExportNamesTheExportAndThePath) {
    // LoadErrorOf does no more than construct the library, so the lacking export has to be found
    // while loading and not at the first Terminate call.
    const std::string message = LoadErrorOf(FAKE_PLUGIN_NO_TERMINATE_PATH);
    EXPECT_NE(message.find(FAKE_PLUGIN_NO_TERMINATE_PATH), std::string::npos) << message;
    EXPECT_NE(message.find("lacks the export TAVTerminate"), std::string::npos) << message;
}

}  // namespace
