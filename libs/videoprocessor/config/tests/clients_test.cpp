// Clients: matching by number and kind, the transports read from the client
// element itself, typed copies and the stream load and save.

#include "config/clients.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vpcfg_test::load;
using vpcfg_test::text_of;

// Checks the client list. Reading matches each element to an item by number and kind, builds the
// client subclass named by either the xsi:type or the plain type attribute, and reads transports
// from inside each client element. Copies, merges and stream load and save are checked by
// comparing the written text. This shared text holds seven client elements: two share number 1
// with different kinds, one transport has an unknown type, and the last two name no known kind.
const char* kClients =
    "<Clients xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
    "<Client number='1' xsi:type='EventClientType'>"
    "<Transport number='0' xsi:type='HttpTransportType'><Port>8080</Port><Host>ev</Host></Transport>"
    "<Transport number='1' xsi:type='Unknown'><Port>1</Port></Transport>"
    "</Client>"
    "<Client number='1' xsi:type='DimmingEventClientType'/>"
    "<Client number='2' type='NTPClientType'/>"
    "<Client number='3' xsi:type='DCIOEventClientType'/>"
    "<Client number='4' xsi:type='AmalgoClientType'/>"
    "<Client number='5' xsi:type='NoSuchType'/>"
    "<Client number='6'/>"
    "</Clients>";

TEST(Clients, ReadsEveryKindAndMatchesByNumberAndKind)
{
    VpCfg::CClientList clients;
    ASSERT_EQ(load(clients, kClients), 0);
    // Five items: numbers 5 and 6 have no known kind and are skipped, while the two number 1
    // elements differ in kind and so stay separate.
    ASSERT_EQ(clients.size(), 5u);
    EXPECT_EQ(clients[0]->GetType(), VpCfg::EventClient);
    EXPECT_EQ(clients[1]->GetType(), VpCfg::DimmingEventClient);
    EXPECT_EQ(clients[2]->GetType(), VpCfg::NTPClient);
    EXPECT_EQ(clients[3]->GetType(), VpCfg::DCIOEventClient);
    EXPECT_EQ(clients[4]->GetType(), VpCfg::TPXClient);
    ASSERT_EQ(clients[0]->Transports.size(), 1u); // unknown transport type skipped
    EXPECT_EQ(clients[0]->Transports[0]->Port, 8080);

    // Re-reading what was written matches every client to itself.
    std::vector<VpCfg::CClient*> before;
    for (unsigned i = 0; i < clients.size(); ++i)
        before.push_back(clients[i]);
    clients.ClearChangeFlag();
    // Writing and reading back yields the same values, so every element matches its own item and
    // nothing is flagged.
    ASSERT_EQ(load(clients, text_of(clients)), 0);
    EXPECT_FALSE(clients.IsChanged());
    for (unsigned i = 0; i < clients.size(); ++i)
        EXPECT_EQ(clients[i], before[i]);

    // A default client writes only its two attributes.
    const std::string text = text_of(clients);
    EXPECT_NE(text.find("<Client number=\"1\" xsi:type=\"DimmingEventClientType\"/>"), std::string::npos);
}

TEST(Clients, LaterElementWinsAndKindChangeRebuildsOnMerge)
{
    VpCfg::CClientList clients;
    ASSERT_EQ(load(clients, "<Clients><Client number='1' type='NTPClientType'>"
                            "<Transport number='0' type='HttpTransportType'/>"
                            "<Transport number='1' type='HttpTransportType'/></Client>"
                            "<Client number='1' type='NTPClientType'>"
                            "<Transport number='7' type='HttpTransportType'/></Client></Clients>"),
              0);
    ASSERT_EQ(clients.size(), 1u);
    ASSERT_EQ(clients[0]->Transports.size(), 1u);
    // Both elements name number 1 and the same kind, so they update one client, and the later
    // element's transport list replaces 0 and 1 with 7.
    EXPECT_EQ(clients[0]->Transports[0]->Number, 7u);

    VpCfg::CClientList other;
    ASSERT_EQ(load(other, "<Clients><Client number='1' type='EventClientType'/></Clients>"), 0);
    clients.ClearChangeFlag();
    clients += other;
    // Same position but another kind, so the merge replaces the item and the list reports a whole
    // change.
    EXPECT_EQ(clients[0]->GetType(), VpCfg::EventClient);
    EXPECT_EQ(clients.ChangeFlags, VpCfg::kAllChanged);

    ASSERT_EQ(load(clients, "<Clients/>"), 0);
    EXPECT_EQ(clients.size(), 0u);
}

TEST(Clients, CopyKeepsDerivedKindsAndTransports)
{
    VpCfg::CClientList source, copy;
    ASSERT_EQ(load(source, kClients), 0);
    copy.CopyFrom(source);
    EXPECT_EQ(text_of(copy), text_of(source));
}

TEST(Clients, StreamLoadAndSave)
{
    VpCfg::CClientList clients;
    std::string text(kClients);
    ASSERT_EQ(clients.Load(text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(clients.size(), 5u);
    // A truncated document fails to parse and leaves the five clients as they were.
    EXPECT_EQ(clients.Load("<Clients>", 9), VpCfg::ResultCode::Failed);
    EXPECT_EQ(clients.size(), 5u);

    std::stringstream stream;
    const int written = clients.Save(stream);
    // Save returns the number of bytes it wrote to the stream.
    EXPECT_EQ(written, static_cast<int>(stream.str().size()));
    EXPECT_NE(stream.str().find("<Clients "), std::string::npos);
    std::stringstream bad;
    // A stream already in the fail state makes Save report Failed.
    bad.setstate(std::ios::failbit);
    EXPECT_EQ(clients.Save(bad), VpCfg::ResultCode::Failed);
}

} // namespace
