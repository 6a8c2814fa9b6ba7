#pragma once
// The baseline of the document benchmarks: libxml2 alone parsing a text and
// formatting it again, as the documents do around their own work.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <benchmark/benchmark.h>

#include <string>

inline void libxml2_parse_and_format(const std::string& text)
{
    xmlDoc* doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
    benchmark::DoNotOptimize(buffer);
    xmlFree(buffer);
    xmlFreeDoc(doc);
}
