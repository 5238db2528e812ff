// The template kit, continued: scripts in pages and waits for pages that
// load by script. Included by PluginKit.h; include that one.
#pragma once

#include "PluginKit.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vintra::kit {

// ---------------------------------------------------------------- page scripts

// A text as a JavaScript string literal in double quotes, to put a selector
// or any other value into a script.
inline std::string jsString(std::string_view s)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 15];
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80
                   && (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 end a line inside older script parsers.
            out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Defines vintraText(node): the text of a node as a reader sees it, for one
// field. Lines stay apart: a <br>, a block or a table cell between two texts
// becomes a space, so "133 Rue Dubois<br>Αθήνα" gives "133 Rue Dubois Αθήνα",
// where textContent would give "133 Rue DuboisΑθήνα". Every run of blanks
// and line breaks becomes one space, "¤" becomes a space, and the ends are
// trimmed. Put it in front of a script that uses it:
//     evalRecords(page, std::string(TextScript) + "...vintraText(cell)...")
inline constexpr std::string_view TextScript = R"js(
function vintraText(node) {
  if (!node) return '';
  var text;
  if (node.nodeType === 1 && typeof node.innerText === 'string' && node.getClientRects().length > 0) {
    text = node.innerText;
  } else {
    var parts = [];
    var block = /^(ADDRESS|ARTICLE|ASIDE|BLOCKQUOTE|CAPTION|DD|DIV|DL|DT|FIELDSET|FIGCAPTION|FIGURE|FOOTER|FORM|H[1-6]|HEADER|HR|LI|MAIN|NAV|OL|P|PRE|SECTION|TABLE|TBODY|TD|TFOOT|TH|THEAD|TR|UL)$/;
    var skip = /^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE|HEAD)$/;
    var walk = function (n) {
      if (n.nodeType === 3) { parts.push(n.data); return; }
      if (n.nodeType !== 1 && n.nodeType !== 9 && n.nodeType !== 11) return;
      if (skip.test(n.nodeName)) return;
      if (n.nodeName === 'BR') { parts.push('\n'); return; }
      var isBlock = block.test(n.nodeName);
      if (isBlock) parts.push('\n');
      for (var c = n.firstChild; c; c = c.nextSibling) walk(c);
      if (isBlock) parts.push('\n');
    };
    walk(node);
    text = parts.join('');
  }
  return text.replace(/\u00A4/g, ' ').replace(/\s+/g, ' ').trim();
}
)js";

// Waits, the host handling its events, until the script's value is truthy
// (the host evaluates it again and again) or timeoutMs has passed; true
// when it became truthy. A script that throws counts as false. Check
// stopRequested() after a wait: the user's Stop may arrive during it.
inline bool waitForScript(IHostDocument &document, std::string_view condition, int timeoutMs)
{
    const std::u16string code = toUtf16(condition);
    return document.WaitForScript(code.c_str(), timeoutMs) != 0;
}

// Waits until an element matches selector.
inline bool waitForSelector(IHostDocument &document, std::string_view selector, int timeoutMs)
{
    return waitForScript(document, "document.querySelector(" + jsString(selector) + ") !== null", timeoutMs);
}

// How many elements match selector now; -1 when the selector is not valid.
inline int countOf(IHostDocument &document, std::string_view selector)
{
    bool ok = false;
    const std::string n = evalScript(
        document, "(function(){try{return String(document.querySelectorAll(" + jsString(selector)
                      + ").length);}catch(e){return '-1';}})()", &ok);
    if (!ok || n.empty())
        return -1;
    try {
        return std::stoi(n);
    } catch (...) {
        return -1;
    }
}

// Waits until at least one element matches selector and their number has
// not changed for quietMs: a list a page script fills in several steps is
// read once it is complete.
inline bool waitForStableCount(IHostDocument &document, std::string_view selector, int quietMs, int timeoutMs)
{
    // Each wait keeps its own record of the count in the page (the script's
    // world keeps its variables until the page is replaced).
    const std::string slot = jsString(
        "__vintraStable" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    return waitForScript(document,
                         "(function(){var n=document.querySelectorAll(" + jsString(selector)
                             + ").length,s=window[" + slot + "],now=Date.now();"
                               "if(!s||s.n!==n){window[" + slot + "]={n:n,t:now};return false;}"
                               "return n>0&&now-s.t>=" + std::to_string(quietMs) + ";})()",
                         timeoutMs);
}

// A short text that changes when the records matching selector change:
// their number and the beginnings of the first and the last.
inline std::string recordsSignature(IHostDocument &document, std::string_view selector)
{
    return evalScript(document, "(function(){var r=document.querySelectorAll(" + jsString(selector)
                                    + "),n=r.length;if(!n)return '0';"
                                      "return n+'|'+r[0].textContent.slice(0,300)+'|'+r[n-1].textContent.slice(0,300);})()");
}

// After a click that redraws the records in place: waits until there are
// records again and they differ from those of the signature taken before.
inline bool waitForChange(IHostDocument &document, std::string_view selector, std::string_view before, int timeoutMs)
{
    return waitForScript(document,
                         "(function(){var r=document.querySelectorAll(" + jsString(selector)
                             + "),n=r.length;if(!n)return false;"
                               "return (n+'|'+r[0].textContent.slice(0,300)+'|'+r[n-1].textContent.slice(0,300))!=="
                             + jsString(before) + ";})()",
                         timeoutMs);
}

// Clicks the first element matching selector when it can be used (shown,
// not disabled); true when it clicked.
inline bool clickElement(IHostDocument &document, std::string_view selector)
{
    return evalScript(document, "(function(){var b=document.querySelector(" + jsString(selector)
                                    + ");if(!b||b.disabled||b.getAttribute('aria-disabled')==='true'"
                                      "||!b.getClientRects().length)return 'no';b.click();return 'clicked';})()")
           == "clicked";
}

// Endless lists: scrolls to the end of the page (and of the records' own
// scrolling box) until more elements match selector than `before`, or
// timeoutMs has passed; true when more came. Read only the new records
// after it: those from index `before` on.
inline bool scrollToEnd(IHostDocument &document, std::string_view selector, int before, int timeoutMs)
{
    // Now and then a screen up and back down again: a list that watches
    // its end becoming visible may have missed it leaving the screen, and
    // waits for it to come into view again.
    return waitForScript(document,
                         "(function(){var r=document.querySelectorAll(" + jsString(selector)
                             + ");if(r.length>" + std::to_string(before) + ")return true;"
                               "var e=document.scrollingElement||document.documentElement;"
                               "var s=window.__vintraScrolls=(window.__vintraScrolls||0)+1;"
                               "if(s%8===0){window.scrollTo(0,Math.max(0,e.scrollHeight-2*window.innerHeight));"
                               "return false;}"
                               "if(r.length)r[r.length-1].scrollIntoView({block:'end'});"
                               "window.scrollTo(0,e.scrollHeight);return false;})()",
                         timeoutMs);
}

// "Load more" buttons: clicks the button and waits until more elements match
// selector than before; false when the button is gone or nothing came.
inline bool loadMore(IHostDocument &document, std::string_view button, std::string_view selector, int timeoutMs)
{
    const int before = countOf(document, selector);
    if (before < 0 || !clickElement(document, button))
        return false;
    return waitForScript(document,
                         "document.querySelectorAll(" + jsString(selector) + ").length>" + std::to_string(before),
                         timeoutMs);
}

} // namespace vintra::kit
