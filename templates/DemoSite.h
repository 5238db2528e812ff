// What the three demo templates share about the demo site
// (examples/demo-site): where it is served and how its pages are read.
#pragma once

#include "PluginKit.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace demo {

// Base address of the demo site, ending in "/": the environment variable
// VINTRA_DEMO_SITE when set, else the address examples/serve-demo-site.sh
// serves on. Not a file:// address: the browser follows no link from a
// served page into local files, and templates should be tried over http
// as they will be used.
inline std::string siteBase()
{
    const char *configured = std::getenv("VINTRA_DEMO_SITE");
    std::string base = configured && *configured ? configured : "http://127.0.0.1:8765/";
    if (base.back() != '/')
        base += '/';
    return base;
}

// Longest wait for one detail page; a page that takes longer (twice) gives
// an empty e-mail, counted by the host as a page that did not load, rather
// than stalling the capture.
inline constexpr int DetailPageTimeoutMs = 10000;

// The result list, one record a line: name, city, phone, category and the
// detail page's absolute address, separated by tabs. Whitespace inside a
// cell (tabs and line breaks too) becomes one space.
inline constexpr std::string_view ResultRowsScript = R"js(
(function () {
  function cell(row, name) {
    var node = row.querySelector('.' + name);
    return node ? node.textContent.replace(/\s+/g, ' ').trim() : '';
  }
  var lines = [];
  document.querySelectorAll('#results tr.record').forEach(function (row) {
    var link = row.querySelector('.name a');
    lines.push([cell(row, 'name'), cell(row, 'city'), cell(row, 'phone'),
                cell(row, 'category'), link ? link.href : ''].join('\t'));
  });
  return lines.join('\n');
})()
)js";

// The absolute address of the "next" link, or an empty text on the last page.
inline constexpr std::string_view NextLinkScript = R"js(
(function () {
  var link = document.querySelector('a[rel~="next"]');
  return link ? link.href : '';
})()
)js";

// Fields of a ResultRowsScript line.
enum Field { Name, City, Phone, Category, DetailPage, FieldCount };

} // namespace demo
