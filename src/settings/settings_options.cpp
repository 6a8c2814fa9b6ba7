#include "settings/settings_options.h"

#include "settings/settings_checks.h"
#include "text_helpers.h"

#include <google/protobuf/text_format.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Whether reading the stream failed rather than reached its end. Standard
// input that is read through the C library (a directory, a device that
// reports an error) shows its failure there, as an end of file to the
// stream.
bool read_failed(const std::istream& stream)
{
    if (stream.bad() || (stream.fail() && !stream.eof())) {
        return true;
    }
    return &stream == &std::cin && std::ferror(stdin) != 0;
}

} // namespace

std::string ReadEntireStream(const std::shared_ptr<std::istream>& stream, std::size_t limit)
{
    const bool standard_input = stream.get() == &std::cin;
    std::string text;
    for (;;) {
        const std::size_t line_start = text.size();
        bool line_feed = false;
        // A stream that fails without reaching its end (a read error) gives
        // no character either, so it ends the text too.
        for (std::istream::int_type c;
             text.size() <= limit && (c = stream->get()) != std::istream::traits_type::eof();) {
            if (c == '\n') {
                line_feed = true;
                break;
            }
            text += static_cast<char>(c);
        }
        if (!line_feed || (standard_input && text.size() == line_start)) {
            break;
        }
        text += '\n';
    }
    return text;
}

std::optional<settings_option_run> run_settings_option(const std::vector<std::string>& arguments,
                                                       const std::string& settings_path,
                                                       const std::shared_ptr<std::istream>& in,
                                                       std::ostream& out, std::ostream& err)
{
    if (argsContain(arguments, "--export")) {
        auto store = build_app_config(settings_path);
        std::string text;
        google::protobuf::TextFormat::PrintToString(*store->get(), &text);
        out << text;
        return settings_option_run{EXIT_SUCCESS, store};
    }
    if (argsContain(arguments, "--import")) {
        auto settings = std::make_shared<qm4420::Config>();
        const std::string text = ReadEntireStream(in);
        google::protobuf::TextFormat::Parser parser;
        // Loading comes first, so a settings file that loading repairs is
        // repaired even when the import then fails.
        auto store = build_app_config(settings_path);
        // Text cut short by a failed read or too long, and settings the
        // service would refuse from a client, are not stored.
        if (!read_failed(*in) && text.size() <= settings_text_import_limit &&
            parser.ParseFromString(text, settings.get()) && settings_acceptable(*settings) &&
            store->set(settings)) {
            return settings_option_run{EXIT_SUCCESS, store};
        }
        err << "failed to import";
        return settings_option_run{EXIT_FAILURE, store};
    }
    return std::nullopt;
}

void utilityCheck(const std::vector<std::string>& arguments)
{
    // Standard input is only borrowed: the pointer never deletes it.
    const std::shared_ptr<std::istream> in(&std::cin, [](std::istream*) {});
    if (const auto run = run_settings_option(arguments, settings_file_path, in, std::cout, std::cerr)) {
        std::exit(run->status);
    }
}
