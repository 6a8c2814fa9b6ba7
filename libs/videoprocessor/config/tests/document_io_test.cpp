// Loading and saving whole documents: return codes, failed loads leaving the
// element alone, crash-safe saving, escaping and the namespace envelope.

#include "config/address_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using vpcfg_test::TempDir;

// Tests loading and saving whole address-list documents through memory and files: return codes,
// refusal of bad or hostile input with the list left as it was, escaping, the written namespace
// envelope, and how Save replaces files. two_addresses is the reference document that most tests
// load and compare against. Memory loads return -1 on failure and file loads -3. A failed memory
// load leaves the list's text and flags as they were, and a failed file load leaves an empty list
// empty. LoopbackServer counts connections, so a test can show that loading a URL never opens one.
// Saves are checked for the file mode they give and for leaving the previous file or directory
// intact when they fail.
std::string two_addresses()
{
    return vpcfg_test::envelope("Addresses", "  <Address number=\"1\">10.0.0.1</Address>\n"
                                             "  <Address number=\"2\">10.0.0.2</Address>\n");
}

TEST(DocumentIo, WritesTheEnvelopeAndItemsAsTheListGivesThem)
{
    VpCfg::CAddressList list;
    ASSERT_EQ(vpcfg_test::load(list, two_addresses()), 0);
    EXPECT_EQ(vpcfg_test::text_of(list), two_addresses());

    // Saved to memory the prefix is the element's name; to a file it is "Config".
    char* buffer = nullptr;
    unsigned length = 0;
    // Memory Save allocates the buffer, returns its length and hands it to the caller, who frees
    // it with delete[].
    ASSERT_EQ(list.Save(&buffer, &length), static_cast<int>(two_addresses().size()));
    EXPECT_EQ(std::string(buffer, length), two_addresses());
    delete[] buffer;

    TempDir dir;
    const std::string path = dir.file("addresses.xml");
    // Saving to a file declares the namespace prefix as Config, not the element name that memory
    // saving uses.
    const int written = list.Save(path.c_str());
    const std::string saved = vpcfg_test::read_file(path);
    EXPECT_EQ(written, static_cast<int>(saved.size()));
    EXPECT_NE(saved.find("xmlns:Config=\""), std::string::npos);
    EXPECT_EQ(saved.find("xmlns:Addresses="), std::string::npos);
}

TEST(DocumentIo, MemoryLoadCodesAndNothingChangesOnFailure)
{
    struct Case
    {
        const char* name;
        std::string text;
        int code;
    } cases[] = {
        {"malformed", "<Addresses><Address number='5'>x</Address>", -1},
        {"empty", "", -1},
        {"only a declaration", "<?xml version='1.0'?>", -1},
        {"binary garbage", std::string("\x01\x02\x03<", 4), -1},
        {"other root element", "<Dimming><Address number='5'>x</Address></Dimming>", 0},
    };
    for (const Case& c : cases) {
        VpCfg::CAddressList list;
        ASSERT_EQ(vpcfg_test::load(list, two_addresses()), 0);
        list.ClearChangeFlag();
        const std::string before = vpcfg_test::text_of(list);
        // Stderr is captured to show that a refused memory load prints nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(vpcfg_test::load(list, c.text), c.code) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        if (c.code != 0) {
            EXPECT_EQ(vpcfg_test::text_of(list), before) << c.name;
            EXPECT_FALSE(list.IsChanged()) << c.name;
        } else {
            // Whatever the root is called, its children are read.
            ASSERT_EQ(list.size(), 1u) << c.name;
            EXPECT_EQ(list[0]->Text, "x");
        }
    }
    VpCfg::CAddressList list;
    // A null text pointer fails even when a length is given.
    EXPECT_EQ(list.Load(nullptr, 10u), VpCfg::ResultCode::Failed);
}

TEST(DocumentIo, FileLoadCodes)
{
    TempDir dir;
    vpcfg_test::write_file(dir.file("good.xml"), two_addresses());
    vpcfg_test::write_file(dir.file("bad.xml"), "<Addresses><Address>");
    vpcfg_test::write_file(dir.file("empty.xml"), "");
    struct Case
    {
        std::string path;
        int code;
    } cases[] = {
        {dir.file("good.xml"), 0},     {dir.file("bad.xml"), -3}, {dir.file("empty.xml"), -3},
        {dir.file("missing.xml"), -3}, {dir.path(), -3},
    };
    for (const Case& c : cases) {
        VpCfg::CAddressList list;
        testing::internal::CaptureStderr();
        EXPECT_EQ(list.Load(c.path.c_str()), c.code) << c.path;
        // The file loader may print here; the output is thrown away.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(list.size(), c.code == 0 ? 2u : 0u) << c.path;
    }
}

TEST(DocumentIo, TextIsEscapedAndSurvivesSaveAndLoad)
{
    VpCfg::CAddressList list;
    auto* item = new VpCfg::CAddress;
    // The quote is not checked in the written text, only that the whole string comes back
    // unchanged.
    item->Text = "R&D <lab> \"x\"";
    list.Add(item);
    const std::string text = vpcfg_test::text_of(list);
    EXPECT_NE(text.find("R&amp;D &lt;lab&gt;"), std::string::npos);
    VpCfg::CAddressList copy;
    ASSERT_EQ(vpcfg_test::load(copy, text), 0);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0]->Text, "R&D <lab> \"x\"");
}

TEST(DocumentIo, TextNeedNotEndInAZeroByte)
{
    // Only the given length counts: what follows it is never read.
    const std::string text = two_addresses() + "<Address number=\"3\">broken";
    VpCfg::CAddressList list;
    // Load reads only the given length. The first call stops just before the broken trailing item,
    // and the second call, which includes it, fails.
    EXPECT_EQ(list.Load(text.data(), static_cast<unsigned>(two_addresses().size())), 0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.Load(text.data(), static_cast<unsigned>(text.size())), VpCfg::ResultCode::Failed);
}

TEST(DocumentIo, NothingOutsideTheTextIsFetchedOrExpanded)
{
    TempDir dir;
    vpcfg_test::write_file(dir.file("secret.txt"), "TOPSECRET");
    // An external subset that would declare the entity and default the number.
    vpcfg_test::write_file(dir.file("outside.dtd"), "<!ENTITY e \"TOPSECRET\">\n"
                                                    "<!ATTLIST Address number CDATA \"7\">\n");
    // Each level names the one before ten times: a0 is 10 characters, a1 is 100, and a9 would be
    // 10^10.
    std::string bomb = "<!ENTITY a0 'xxxxxxxxxx'>";
    for (int i = 1; i < 10; ++i) {
        const std::string previous = "&a" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += previous;
        bomb += "<!ENTITY a" + std::to_string(i) + " '" + body + "'>";
    }
    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"external entity",
         "<!DOCTYPE Addresses [<!ENTITY e SYSTEM 'file://" + dir.file("secret.txt") +
             "'>]><Addresses><Address>&e;</Address></Addresses>",
         true},
        {"external subset",
         "<!DOCTYPE Addresses SYSTEM 'file://" + dir.file("outside.dtd") +
             "'><Addresses><Address>&e;</Address></Addresses>",
         true},
        {"expansion bomb",
         "<!DOCTYPE Addresses [" + bomb + "]><Addresses><Address>&a9;</Address></Addresses>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("hostile.xml");
        vpcfg_test::write_file(path, c.text);
        VpCfg::CAddressList from_memory;
        VpCfg::CAddressList from_file;
        testing::internal::CaptureStderr();
        // Text from memory (what clients send) with a document type
        // declaration is refused whole; the stored file is read as before.
        EXPECT_EQ(vpcfg_test::load(from_memory, c.text), VpCfg::ResultCode::Failed);
        EXPECT_EQ(from_file.Load(path.c_str()),
                  c.accepted ? VpCfg::ResultCode::Ok : VpCfg::ResultCode::FileUnreadable);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(from_memory.size(), 0u);
        ASSERT_EQ(from_file.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(from_file[0]->Number, 0u) << "the outside subset was read";
            EXPECT_EQ(from_file[0]->Text.find("TOPSECRET"), std::string::npos);
            EXPECT_EQ(vpcfg_test::text_of(from_file).find("TOPSECRET"), std::string::npos);
        }
    }
}

/// A loopback HTTP server that answers every request with one document and
/// counts the connections it accepted.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves sin_port 0, so the system picks a free port and getsockname
        // reads it back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // If any step fails, port_ stays 0 and no thread starts; the test checks the port before
        // going on.
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(socket_, 4) != 0 ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // Serve polls with a 10 ms timeout, so it sees done_ soon. The join comes before close so
        // the thread never polls a closed socket.
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        if (socket_ >= 0)
            close(socket_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void Serve()
    {
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                                  "<Addresses><Address number=\"1\">fetched</Address></Addresses>";
        while (!done_) {
            pollfd waiting{socket_, POLLIN, 0};
            if (poll(&waiting, 1, 10) <= 0)
                continue;
            const int client = accept(socket_, nullptr, nullptr);
            if (client < 0)
                continue;
            // The count goes up on accept, before any reading, so even a connection that sends
            // nothing is counted.
            ++connections_;
            char request[1024];
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 1000) > 0 && recv(client, request, sizeof request, 0) > 0)
                (void)send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    // Atomic because the test thread reads it while Serve increments it.
    std::atomic<int> connections_{0};
    std::thread thread_;
};

TEST(DocumentIo, FileLoadNeverReachesTheNetwork)
{
    LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/config.xml";
    VpCfg::CAddressList list;
    testing::internal::CaptureStderr();
    // An http URL given as a path gives FileUnreadable, and the server sees no connection.
    EXPECT_EQ(list.Load(url.c_str()), VpCfg::ResultCode::FileUnreadable);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(server.connections(), 0);
}

TEST(DocumentIo, XmllintReadsOurOutputAndFormatsItTheSame)
{
    VpCfg::CAddressList list;
    ASSERT_EQ(vpcfg_test::load(list, two_addresses()), 0);
    // The empty item checks that xmllint formats an empty element the same way the writer does.
    list.Add(new VpCfg::CAddress); // an empty item
    const std::string text = vpcfg_test::text_of(list);
    std::string formatted;
    ASSERT_TRUE(vpcfg_test::xmllint_format(text, formatted));
    EXPECT_EQ(formatted, text);
    EXPECT_NE(text.find(std::string("xmlns=\"") + vpxml::kNamespaceUri + "\""), std::string::npos);
    EXPECT_NE(std::string(vpxml::kNamespaceUri).find("/2011/videoprocessor"), std::string::npos);
}

TEST(DocumentIo, SaveReplacesTheFileWholeWithMode0644)
{
    TempDir dir;
    const std::string path = dir.file("config.xml");
    vpcfg_test::write_file(path, "old");
    // Under umask 077 a file created with the default mode would come out 0600. The test expects
    // 0644, so the mode must come from Save itself. The old mask is restored before any assert can
    // return.
    const mode_t old_mask = umask(077);
    VpCfg::CAddressList list;
    ASSERT_EQ(vpcfg_test::load(list, two_addresses()), 0);
    const int written = list.Save(path.c_str());
    umask(old_mask);
    ASSERT_GT(written, 0);
    EXPECT_EQ(static_cast<int>(vpcfg_test::read_file(path).size()), written);
    struct stat info
    {
    };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(DocumentIo, FailedSaveLeavesThePreviousFileWhole)
{
    TempDir dir;
    VpCfg::CAddressList list;
    ASSERT_EQ(vpcfg_test::load(list, two_addresses()), 0);

    // The target is a directory: nothing may be written over it.
    const std::string as_directory = dir.file("config.xml");
    ASSERT_EQ(mkdir(as_directory.c_str(), 0755), 0);
    // A directory at the target path fails the save and is still a directory afterwards.
    EXPECT_EQ(list.Save(as_directory.c_str()), VpCfg::ResultCode::Failed);
    struct stat info
    {
    };
    ASSERT_EQ(stat(as_directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // The directory of the target is gone.
    const std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string in_sub = sub + "/config.xml";
    // A first save into sub works, so the later failure comes only from the directory having been
    // removed.
    ASSERT_GT(list.Save(in_sub.c_str()), 0);
    ASSERT_EQ(std::remove(in_sub.c_str()), 0);
    ASSERT_EQ(rmdir(sub.c_str()), 0);
    EXPECT_EQ(list.Save(in_sub.c_str()), VpCfg::ResultCode::Failed);

    // A read-only directory: the old file keeps its whole content.
    if (geteuid() != 0) {
        const std::string ro = dir.file("ro");
        ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
        const std::string kept = ro + "/config.xml";
        vpcfg_test::write_file(kept, "previous content");
        ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
        EXPECT_EQ(list.Save(kept.c_str()), VpCfg::ResultCode::Failed);
        EXPECT_EQ(vpcfg_test::read_file(kept), "previous content");
        // Write access is restored so the temporary directory can be removed.
        chmod(ro.c_str(), 0755);
    }
    EXPECT_EQ(list.Save(static_cast<const char*>(nullptr)), VpCfg::ResultCode::Failed);
}

TEST(DocumentIo, SaveToMemoryRefusesNullArguments)
{
    VpCfg::CAddressList list;
    unsigned length = 7;
    char* buffer = nullptr;
    // Either null argument fails, and length keeps its earlier 7.
    EXPECT_EQ(list.Save(nullptr, &length), VpCfg::ResultCode::Failed);
    EXPECT_EQ(list.Save(&buffer, nullptr), VpCfg::ResultCode::Failed);
    EXPECT_EQ(length, 7u);
}

} // namespace
