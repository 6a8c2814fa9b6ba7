// Transports and services: the port's width, values written only when set,
// several "Transport" children read into a service's one transport, and
// re-reading the written text.

#include "config/transports.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using vpcfg_test::envelope;
using vpcfg_test::load;
using vpcfg_test::text_of;

// Service 1 has two Transport children: the first has number 4 and a port that does not fit 16
// bits, the second has only a scheme and a host. Service 2 has a plain type attribute and no
// xsi:type.
const char* kServices = "<Services>"
                        "<Service number='1' xsi:type='ManagementServiceType' "
                        "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
                        "<Transport number='4'><Port>70000</Port><Host>a.example</Host></Transport>"
                        "<Transport><Scheme>https</Scheme><Host>b.example</Host></Transport>"
                        "</Service>"
                        "<Service number='2' type='Other'/>"
                        "</Services>";

TEST(Services, ReadsEveryTransportChildIntoTheOneTransport)
{
    VpCfg::CServiceList services;
    ASSERT_EQ(load(services, kServices), 0);
    ASSERT_NE(services[0], nullptr);
    EXPECT_EQ(services[1], nullptr); // unknown type skipped
    const VpCfg::CTransport& transport = services[0]->Transport;
    // 70000 − 65536 = 4464. The second child has no Port, so the first child's value stays, while
    // its Host replaces a.example.
    EXPECT_EQ(transport.Port, 4464); // low 16 bits of 70000
    EXPECT_EQ(transport.Scheme, "https");
    EXPECT_EQ(transport.Host, "b.example");
    EXPECT_EQ(transport.Number, 0u); // the later child has no number
    // The transport is written with xsi:type from CHTTPTransport::TypeText, and its empty Path is
    // left out. Service 2 is absent because no item was made for it.
    EXPECT_EQ(text_of(services),
              envelope("Services", "  <Service number=\"1\" xsi:type=\"ManagementServiceType\">\n"
                                   "    <Transport number=\"0\" xsi:type=\"HttpTransportType\">\n"
                                   "      <Port>4464</Port>\n"
                                   "      <Scheme>https</Scheme>\n"
                                   "      <Host>b.example</Host>\n"
                                   "    </Transport>\n"
                                   "  </Service>\n"));

    services.ClearChangeFlag();
    // Reading the written text sets no change flag, so every written value reads back unchanged.
    ASSERT_EQ(load(services, text_of(services)), 0);
    EXPECT_FALSE(services.IsChanged());
}

TEST(Services, DefaultTransportAndEmptyStringsAreNotWrittenNorCleared)
{
    VpCfg::CHTTPTransport transport;
    const std::string defaults = text_of(transport);
    // A default transport writes Port 80 and Scheme "http", but not its empty Host and Path.
    EXPECT_NE(defaults.find(">\n  <Port>80</Port>\n  <Scheme>http</Scheme>\n</Transport>"),
              std::string::npos);

    transport.Scheme.clear();
    transport.Host.clear();
    const std::string port_only = text_of(transport);
    EXPECT_EQ(port_only.find("<Host>"), std::string::npos);
    transport.Host = "kept";
    transport.ClearChangeFlag();
    // The text has no Host element, so reading it leaves Host as it was.
    ASSERT_EQ(load(transport, port_only), 0);
    EXPECT_EQ(transport.Host, "kept"); // absent elements do not clear
    EXPECT_FALSE(transport.IsChanged());

    ASSERT_EQ(load(transport, "<Transport><Port>-1</Port></Transport>"), 0);
    // -1 is read as a signed decimal into a 16-bit port and ends up as 65535.
    EXPECT_EQ(transport.Port, 65535);
}

TEST(Services, MergingListsOfDifferentLengthCopiesAnew)
{
    VpCfg::CServiceList one, two;
    ASSERT_EQ(load(one, kServices), 0);
    ASSERT_EQ(load(two, "<Services/>"), 0);
    two.ClearChangeFlag();
    two += one;
    // `two` is empty and `one` is not, so the lengths differ and the merge copies the whole list,
    // setting every flag.
    EXPECT_EQ(two.ChangeFlags, VpCfg::kAllChanged);
    // The texts are compared from the first line end on, after the declaration line.
    EXPECT_EQ(text_of(two).substr(text_of(two).find('\n')), text_of(one).substr(text_of(one).find('\n')));

    one.ClearChangeFlag();
    two += one; // same shape: merged in place, nothing differs
    // `two`'s flags were not cleared, and an equal merge changes no field, so the transport still
    // shows the flags set by the copy.
    EXPECT_EQ(two[0]->Transport.ChangeFlags, VpCfg::kAllChanged); // still from the copy
    two.ClearChangeFlag();
    two += one;
    // Only after clearing does a merge of an equal list leave nothing changed.
    EXPECT_FALSE(two.IsChanged());
}

} // namespace
