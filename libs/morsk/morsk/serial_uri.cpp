#include "morsk/serial_uri.h"

#include "tulvar/duration.h"

namespace morsk {

namespace {

template <class E> struct Name
{
    E value;
    const char* text;
};

// The first entry of each table is the default, both ways.
constexpr Name<Parity> parity_names[] = {
    {Parity::none, "none"}, {Parity::odd, "odd"}, {Parity::even, "even"}};
constexpr Name<StopBits> stopbits_names[] = {{StopBits::one, "1"}, {StopBits::two, "2"}};
constexpr Name<FlowControl> flow_names_written[] = {{FlowControl::none, "none"},
                                                    {FlowControl::rts_enable, "rtsenabled"},
                                                    {FlowControl::rts_toggle, "rtstoggle"},
                                                    {FlowControl::rts_handshake, "rtshandshake"}};
// The reader knows rts enable as "rtsenable", so a written "rtsenabled" reads
// back as no flow control.
constexpr Name<FlowControl> flow_names_read[] = {{FlowControl::none, "none"},
                                                 {FlowControl::rts_enable, "rtsenable"},
                                                 {FlowControl::rts_toggle, "rtstoggle"},
                                                 {FlowControl::rts_handshake, "rtshandshake"}};

template <class E, size_t N> const char* text_of(const Name<E> (&names)[N], E value)
{
    for (const auto& name : names) {
        if (name.value == value) {
            return name.text;
        }
    }
    return names[0].text;
}

template <class E, size_t N> E value_of(const Name<E> (&names)[N], const std::string& text)
{
    for (const auto& name : names) {
        if (text == name.text) {
            return name.value;
        }
    }
    return names[0].value;
}

// The port as the host of the URI: every byte but letters, digits, "-", ".",
// "_" and "~" is percent-encoded with lower-case digits ("/" as "%2f"), so that
// whatever the name holds reads back unchanged and never reaches into the
// query or the fragment.
std::string host_text(const std::string& port)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(port.size());
    for (const char c : port) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            text += c;
        } else {
            text += '%';
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    }
    return text;
}

} // namespace

std::shared_ptr<const tulvar::Uri> make_uri(const SerialConfig& config)
{
    // The decoding of a URI ends at a NUL byte: such a name cannot come back.
    if (config.port.find('\0') != std::string::npos) {
        return nullptr;
    }
    const std::string text = "rs232://" + host_text(config.port) + "?baud=" + std::to_string(config.baud) +
                             "&databits=" + std::to_string(config.databits) +
                             "&parity=" + text_of(parity_names, config.parity) +
                             "&stopbits=" + text_of(stopbits_names, config.stopbits) +
                             "&flowcontrol=" + text_of(flow_names_written, config.flowcontrol) +
                             "&timeout=" + tulvar::Milliseconds(config.timeout).to_string(0);
    return tulvar::make_uri(text);
}

std::shared_ptr<const tulvar::Uri> make_uri(const std::string& port, uint32_t baud, uint32_t timeout_ms,
                                            uint32_t databits, Parity parity, StopBits stopbits,
                                            FlowControl flowcontrol)
{
    return make_uri(SerialConfig{port, baud, timeout_ms, databits, parity, stopbits, flowcontrol});
}

SerialConfig config_from_uri(const tulvar::Uri& uri, uint32_t default_timeout_ms)
{
    SerialConfig config;
    config.port = uri.host();
    config.baud = uri.query<unsigned>("baud", 9600);
    config.databits = static_cast<uint32_t>(uri.query<int>("databits", 8));
    config.timeout = default_timeout_ms;
    const std::string timeout = uri.query<std::string>("timeout", "");
    if (!timeout.empty()) {
        config.timeout =
            static_cast<uint32_t>(tulvar::Duration::from(timeout, tulvar::Milliseconds(0)).to_milliseconds());
    }
    config.parity = value_of(parity_names, uri.query<std::string>("parity", "none"));
    config.stopbits = value_of(stopbits_names, uri.query<std::string>("stopbits", "1"));
    config.flowcontrol = value_of(flow_names_read, uri.query<std::string>("flowcontrol", "none"));
    return config;
}

} // namespace morsk
