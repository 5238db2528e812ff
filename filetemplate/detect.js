// Finding, without being told, the records of a page, their columns and
// the next-page control. Needs page.js, captions.js and the kit's text
// helper in front of it. vintraDetect(cfg) answers with a JSON text.
//
// Records are the largest group (three or more) of same-shaped sibling
// elements with text in them, scored by how many there are, how much of
// the page's text they hold and how many distinct parts each has. The work is capped: at most
// cfg.maxElements elements are looked at, cfg.maxChildren children of one
// parent, and the search stops after cfg.budgetMs.

function vintraFirstClass(el) {
  var list = typeof el.className === 'string' ? el.className.trim().split(/\s+/) : [];
  for (var i = 0; i < list.length; ++i)
    if (list[i] && !vintraIsStateClass(list[i]) && /^[A-Za-z_][\w-]*$/.test(list[i])) return list[i];
  return '';
}

function vintraStep(el) {
  var cls = vintraFirstClass(el);
  return el.localName + (cls ? '.' + CSS.escape(cls) : '');
}

// A table's cells are named by their place in the row: their classes may be
// the page's own marks of a state (a table library marks the sorted
// column's cells, and moves the mark when another column is sorted).
function vintraIsCell(el) {
  return /^(TD|TH)$/.test(vintraTag(el)) && vintraTag(el.parentElement) === 'TR';
}

// The step of el among its siblings, made unique with :nth-of-type when
// siblings share its tag and first class.
function vintraUniqueStep(el) {
  var step = vintraIsCell(el) ? el.localName : vintraStep(el);
  var parent = el.parentElement;
  if (!parent) return step;
  var same = 0, index = 0, ofType = 0;
  for (var c = parent.firstElementChild; c; c = c.nextElementSibling) {
    if (c.localName !== el.localName) continue;
    ++ofType;
    if (c === el) index = ofType;
    if ((vintraIsCell(c) ? c.localName : vintraStep(c)) === step) ++same;
  }
  return same > 1 ? step + ':nth-of-type(' + index + ')' : step;
}

function vintraTextLength(el) {
  return el.textContent.replace(/\s+/g, ' ').trim().length;
}

function vintraSkipped(el) {
  return /^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE|SVG|HEAD|SELECT|OPTION)$/.test(vintraTag(el));
}

// Candidate groups: children of one parent with the same tag and main class
// (rows of a table split from its header rows).
function vintraGroups(cfg, state) {
  var groups = [];
  var queue = [document.body];
  var visited = 0;
  for (var q = 0; q < queue.length; ++q) {
    if (++visited > cfg.maxElements || Date.now() - state.started > cfg.budgetMs) { state.capped = true; break; }
    var el = queue[q];
    var total = el.childElementCount;
    if (total === 0) continue;
    var parts = {}, examined = 0, counts = {};
    var children = [];
    for (var c = el.firstElementChild; c && examined < cfg.maxChildren; c = c.nextElementSibling, ++examined) {
      if (vintraSkipped(c)) continue;
      children.push(c);
      var list = typeof c.className === 'string' ? c.className.trim().split(/\s+/) : [];
      for (var i = 0; i < list.length; ++i) counts[vintraTag(c) + '.' + list[i]] = (counts[vintraTag(c) + '.' + list[i]] || 0) + 1;
    }
    if (examined < total) state.capped = true;
    for (var j = 0; j < children.length; ++j) {
      var child = children[j];
      // A member goes with its most common usable class among its siblings.
      var best = '', bestCount = 0;
      var mine = typeof child.className === 'string' ? child.className.trim().split(/\s+/) : [];
      for (var k = 0; k < mine.length; ++k) {
        var n = counts[vintraTag(child) + '.' + mine[k]] || 0;
        if (mine[k] && !vintraIsStateClass(mine[k]) && /^[A-Za-z_][\w-]*$/.test(mine[k]) && n > bestCount) {
          best = mine[k];
          bestCount = n;
        }
      }
      var kind = vintraTag(child) === 'TR' ? (child.querySelector(':scope > td') ? '|td' : '|th') : '';
      var key = vintraTag(child) + '.' + best + kind;
      (parts[key] = parts[key] || {parent: el, step: child.localName + (best ? '.' + CSS.escape(best) : ''),
                                   base: vintraTag(child) + kind, cls: best, members: []})
        .members.push(child);
      if (child.childElementCount) queue.push(child);
    }
    vintraMergeAlternating(parts, children);
    vintraExcludeOthers(parts);
    for (var key2 in parts) {
      var g = parts[key2];
      // Two alike are a coincidence as often as a list.
      if (g.members.length >= 3) {
        g.estimated = Math.round(g.members.length * total / Math.max(examined, 1));
        groups.push(g);
      }
    }
  }
  return groups;
}

// Siblings that take turns with two or three classes (rows "dark",
// "light", "dark"...) are one list, not two: their groups become one. The
// turns must be regular and the members alike inside, so that a record
// written as two rows of different make-up stays apart.
function vintraMergeAlternating(parts, children) {
  var bases = {};
  for (var key in parts) (bases[parts[key].base] = bases[parts[key].base] || []).push(key);
  for (var base in bases) {
    var keys = bases[base].filter(function (k) { return parts[k].cls && parts[k].members.length >= 2; });
    if (keys.length < 2 || keys.length > 3) continue;
    var keyOf = new Map();
    keys.forEach(function (k) { parts[k].members.forEach(function (m) { keyOf.set(m, k); }); });
    var turns = children.filter(function (c) { return keyOf.has(c); }).map(function (c) { return keyOf.get(c); });
    var regular = turns.length >= 4 && new Set(turns.slice(0, keys.length)).size === keys.length;
    for (var i = keys.length; regular && i < turns.length; ++i) regular = turns[i] === turns[i - keys.length];
    if (!regular) continue;
    var members = children.filter(function (c) { return keyOf.has(c); });
    var shapes = {}, top = 0;
    members.forEach(function (m) { var s = vintraChildShape(m); shapes[s] = (shapes[s] || 0) + 1; top = Math.max(top, shapes[s]); });
    if (top < 0.8 * members.length) continue;
    var classes = keys.map(function (k) { return parts[k].cls; });
    var tag = parts[keys[0]].step.replace(/\..*$/, '');
    // Other siblings of the kind (a lone header row) are kept out by name.
    var step = bases[base].length === keys.length ? tag
             : tag + ':is(' + classes.map(function (c) { return '.' + CSS.escape(c); }).join(', ') + ')';
    var merged = {parent: parts[keys[0]].parent, step: step, base: base, cls: '', classes: classes, members: members};
    keys.forEach(function (k) { delete parts[k]; });
    parts[base + '~' + classes.join('~')] = merged;
  }
}

// A group of siblings without a class of their own leaves out by name
// those of the same tag that have one: rows of another make-up (a record's
// second row, a header written with td cells) are no members.
function vintraExcludeOthers(parts) {
  for (var key in parts) {
    var g = parts[key];
    if (g.cls || g.step.indexOf(':') >= 0) continue;
    for (var other in parts) {
      var o = parts[other];
      if (o === g || o.base !== g.base) continue;
      (o.cls ? [o.cls] : o.classes || []).forEach(function (c) { g.step += ':not(.' + CSS.escape(c) + ')'; });
    }
  }
}

function vintraChildShape(el) {
  var tags = [];
  for (var c = el.firstElementChild; c && tags.length < 12; c = c.nextElementSibling) tags.push(vintraTag(c));
  return tags.join(',');
}

function vintraScore(g, bodyText) {
  var sample = g.members.slice(0, 200);
  var text = 0, withText = 0, parts = 0, shapes = {}, topShape = 0;
  for (var i = 0; i < sample.length; ++i) {
    var m = sample[i];
    var len = vintraTextLength(m);
    text += len;
    if (len > 0) ++withText;
    var pieces = 0;
    var walker = document.createTreeWalker(m, NodeFilter.SHOW_TEXT);
    for (var t = walker.nextNode(); t && pieces < 8; t = walker.nextNode()) if (/\S/.test(t.data)) ++pieces;
    if (m.querySelector('a[href]') || m.matches('a[href]')) pieces += 0.5;
    parts += pieces;
    var shape = vintraChildShape(m);
    shapes[shape] = (shapes[shape] || 0) + 1;
    if (shapes[shape] > topShape) topShape = shapes[shape];
  }
  if (withText < 0.6 * sample.length) return 0;
  var share = Math.min(1, text * (g.estimated / sample.length) / Math.max(bodyText, 1));
  var fields = Math.min(parts / sample.length, 6);
  // Paragraphs of prose are not records: a record has parts, or is a list
  // item or a table row.
  if (fields < 1.5 && !/^(LI|TR|DT|DD)$/.test(vintraTag(g.members[0]))) return 0;
  var alike = Math.max(0.3, topShape / sample.length);
  var score = share * fields * Math.log2(g.estimated + 1) * alike;
  if (g.parent.closest('nav, header, footer, aside, [role="navigation"]')) score *= 0.3;
  return score;
}

// A selector for the group's members that holds on pages of the same kind:
// ids and classes, no positions, climbing until it matches the members only.
function vintraGroupSelector(g) {
  // Members are the parent's children of the group's shape (a huge parent
  // was only partly looked at), header rows aside.
  var isMember = function (e) {
    return e.parentElement === g.parent && e.matches(g.step) && (vintraTag(e) !== 'TR' || !!e.querySelector(':scope > td'));
  };
  var wanted = 0;
  for (var c = g.parent.firstElementChild; c; c = c.nextElementSibling) if (isMember(c)) ++wanted;
  // The selector when it finds all the members and nothing else; a header
  // row among them (a first child) may be left out by its place.
  var exact = function (selector) {
    var matched = document.querySelectorAll(selector);
    var extra = [];
    for (var i = 0; i < matched.length && extra.length < 50; ++i) if (!isMember(matched[i])) extra.push(matched[i]);
    if (!extra.length) return selector;
    if (extra.every(function (e) { return !e.previousElementSibling; })) {
      var without = selector + ':not(:first-child)';
      var kept = document.querySelectorAll(without);
      if (kept.length === wanted && Array.prototype.every.call(kept, isMember)) return without;
    }
    return '';
  };
  var climb = function (start, joiner) {
    var path = [], last = '';
    for (var node = start, depth = 0; node && depth < 8; node = node.parentElement, ++depth) {
      var here;
      if (node === document.body) here = 'body';
      else if (node.id && /^[A-Za-z][\w-]*$/.test(node.id)) here = '#' + CSS.escape(node.id);
      else here = vintraStep(node);
      path.unshift(here);
      last = path.join(' > ') + joiner + g.step;
      var found = exact(last);
      if (found) return {selector: found, last: last};
      if (node === document.body || here.charAt(0) === '#') break;
    }
    return {selector: '', last: last};
  };
  // A table's rows are named from the table, whether the page's parser put
  // them in a tbody (HTML) or not (XHTML): the same page gives the same
  // selector either way.
  if (vintraTag(g.members[0]) === 'TR') {
    var parent = g.parent;
    var bareBody = vintraTag(parent) === 'TBODY' && !parent.id && !vintraFirstClass(parent);
    var table = vintraTag(parent) === 'TABLE' ? parent
              : bareBody && vintraTag(parent.parentElement) === 'TABLE' ? parent.parentElement : null;
    var inTable = table ? climb(table, ' ') : null;
    if (inTable && inTable.selector) return inTable.selector;
  }
  var byParent = climb(g.parent, ' > ');
  return byParent.selector || byParent.last;
}

// The distinct parts of the records: texts and links, in reading order.
function vintraColumns(members) {
  var sample = members.slice(0, 100);
  var fields = {}, order = [];
  sample.forEach(function (m) {
    var position = 0;
    var visit = function (el, steps, depth) {
      if (depth > 12 || vintraSkipped(el)) return;
      var own = false;
      for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3 && /\S/.test(n.data)) own = true;
      var childText = Array.prototype.some.call(el.children, function (c) { return /\S/.test(c.textContent); });
      var add = function (kind) {
        var key = kind + ' ' + steps.join(' > ');
        var f = fields[key];
        if (!f) {
          f = fields[key] = {kind: kind, steps: steps, tag: vintraTag(el), own: kind === 'text' && childText,
                             count: 0, position: 0, values: {}, texts: {}, el: el, record: m};
          order.push(key);
        }
        if (f.seenIn === m) return;
        f.seenIn = m;
        f.count++;
        f.position += position++;
        var value = kind === 'link' ? el.href : vintraValue(el, {own: f.own});
        f.values[value] = true;
        if (kind === 'text') vintraCountTitle(f, el, value);
        else f.texts[vintraClean(el.textContent)] = true;
      };
      if (own) add('text');
      if (vintraTag(el) === 'A' && el.hasAttribute('href') && !/^(#|javascript:)/i.test(el.getAttribute('href'))) add('link');
      for (var c = el.firstElementChild; c; c = c.nextElementSibling) visit(c, steps.concat([vintraUniqueStep(c)]), depth + 1);
    };
    visit(m, [], 0);
  });
  var needed = Math.max(1, Math.ceil(sample.length * 0.25));
  var kept = order.map(function (k) { return fields[k]; }).filter(function (f) {
    if (f.count < needed) return false;
    var values = Object.keys(f.values);
    // The same in every record is no field: a label ("Phone:"), the words
    // around a record's parts ("By ... on ...", "[found on ...]"), a link's
    // "details", a link to one place for all. A link's address is one.
    if (values.length === 1 && sample.length >= 3
        && (f.kind === 'link' || f.own || /:\s*$/.test(values[0]) || f.tag === 'A'))
      return false;
    // Separators: no letter or digit in any record.
    if (f.kind === 'text' && values.every(function (v) { return !/[\p{L}\p{N}]/u.test(v); })) return false;
    return true;
  });
  // Texts in reading order, then the links' addresses (not shown on the page).
  kept.sort(function (a, b) {
    return (a.kind === 'link') - (b.kind === 'link') || a.position / a.count - b.position / b.count;
  });
  // A second link to the same place as an earlier one adds nothing.
  var linkSets = [];
  kept = kept.filter(function (f) {
    if (f.kind !== 'link') return true;
    var set = Object.keys(f.values).sort().join('\n');
    if (linkSets.indexOf(set) >= 0) return false;
    linkSets.push(set);
    return true;
  }).slice(0, 40);
  var headers = vintraHeaderTexts(members[0]);
  var used = {};
  return kept.map(function (f) {
    if (headers.length && f.steps.length) {
      var cellEl = f.record.querySelector(':scope > ' + f.steps[0]);
      var index = cellEl ? Array.prototype.indexOf.call(f.record.children, cellEl) : -1;
      if (index >= 0 && headers[index]) f.header = headers[index];
    }
    var texts = Object.keys(f.texts);
    if (f.kind === 'link' && texts.length === 1 && sample.length >= 3 && /\p{L}/u.test(texts[0])) f.linkText = texts[0];
    var caption = vintraCaption(f, used);
    // A title holding in full what the records show shortened is read
    // instead, the text where there is none.
    var titled = f.kind === 'text' && f.shortened > 0 && !f.otherTitle;
    return {caption: caption, selector: f.steps.length ? ':scope > ' + f.steps.join(' > ') : '',
            attribute: f.kind === 'link' ? 'href' : titled ? 'title' : '', fallback: titled ? 'text' : '', own: f.own};
  });
}

// Counts on a text field the records where el's title holds in full
// what el shows (f.shortened where it is shown cut short), and those where
// a title says something else (f.otherTitle: a tooltip, not the full text).
function vintraCountTitle(f, el, shown) {
  var kind = vintraTitleKind(el, shown);
  if (kind === 'cut') f.shortened = (f.shortened || 0) + 1;
  else if (kind === 'other') f.otherTitle = (f.otherTitle || 0) + 1;
}

// What a control's label says, judged on the whole label once its
// brackets, arrows and punctuation are set aside: "[ next › ]" and
// "Next »" turn pages, "Next steps" and "Nextcloud" do not.
function vintraWordKind(label) {
  var words = vintraLabelWords(label);
  if (/^((load|show|see|view) more|more results|plus de résultats|voir plus|afficher plus|mehr (laden|anzeigen)|cargar más|ver más)\b/.test(words)) return 'more';
  if (vintraNextWords(words)) return 'next';
  var signs = label.replace(/[\s\[\](){}|]+/g, '');
  if (/^([›>→❯⟩▸►]|›+)$/.test(signs)) return 'arrow';
  if (/^(»|>>)$/.test(signs)) return 'double';
  return '';
}

// The words of a label, in lower case: letters and digits only.
function vintraLabelWords(label) {
  return String(label).toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
}

function vintraNextWords(words) {
  return /^(next|suivant|suivante|page suivante|weiter|nächste|siguiente|volgende|successiv[ao]|próxima|seguinte|далее|следующая)( page| seite| página)?$/.test(words);
}

function vintraControlSelector(el, kind, label) {
  var cfg = {kind: kind, selector: '', text: '', pageNumber: false};
  if (el.id && /^[A-Za-z][\w-]*$/.test(el.id)) {
    cfg.selector = '#' + CSS.escape(el.id);
    if (vintraControl(cfg) === el) return cfg;
  }
  var own = vintraStep(el);
  var scope = '';
  for (var a = el.parentElement, depth = 0; a && a !== document.body && depth < 4; a = a.parentElement, ++depth) {
    if (a.id && /^[A-Za-z][\w-]*$/.test(a.id)) { scope = '#' + CSS.escape(a.id); break; }
    if (vintraFirstClass(a)) { scope = vintraStep(a); break; }
  }
  // The control's words stay in the settings: on the next page a "previous"
  // control may come first in the same place.
  var tries = [scope ? scope + ' ' + own : own, own, el.localName];
  for (var i = 0; i < tries.length; ++i) {
    cfg.selector = tries[i];
    cfg.text = label;
    if (vintraControl(cfg) === el) return cfg;
  }
  return null;
}

function vintraLinkLeavesPage(el) {
  if (vintraTag(el) !== 'A' || typeof el.href !== 'string' || !el.href || /^javascript:/i.test(el.href)) return false;
  return el.href.split('#')[0] !== location.href.split('#')[0];
}

// The next-page control: rel=next, a "Next"-like word or arrow, an
// aria-label, or the page number one above the current one.
function vintraFindNext(recordsSelector) {
  var rel = document.querySelector('a[rel~="next"][href], link[rel~="next"][href]');
  if (rel) {
    var relCfg = {kind: 'link', selector: vintraTag(rel) === 'LINK' ? 'link[rel~="next"]' : 'a[rel~="next"]', text: '', pageNumber: false};
    if (vintraNextAddress(relCfg)) return relCfg;
  }
  var inRecords = function (el) { return !!el.closest(recordsSelector); };
  var found = {next: null, aria: null, arrow: null, double: null, more: null};
  var candidates = document.querySelectorAll('a, button, [role="button"], input[type="button"], input[type="submit"]');
  for (var i = 0; i < candidates.length && i < 3000; ++i) {
    var el = candidates[i];
    if (!vintraUsable(el, true) || inRecords(el)) continue;
    var label = vintraLabel(el);
    var kind = vintraWordKind(label);
    if (!kind && [el.getAttribute('aria-label'), el.getAttribute('title')].some(function (t) {
          return t && vintraNextWords(vintraLabelWords(t).replace(/^go to (the )?/, ''));
        }))
      kind = 'aria';
    if (kind && !found[kind]) found[kind] = {el: el, label: label};
  }
  var pick = found.next || found.aria || found.arrow || found.double;
  if (pick) {
    var k = vintraLinkLeavesPage(pick.el) ? 'link' : 'button';
    var cfg = vintraControlSelector(pick.el, k, pick.label);
    if (cfg) return cfg;
  }
  var numbered = Array.prototype.filter.call(document.querySelectorAll('a[href]'), function (a) {
    return /^\d{1,4}$/.test(vintraLabel(a)) && !inRecords(a) && a.getClientRects().length > 0;
  });
  if (numbered.length) {
    var wanted = String(vintraCurrentPage(numbered) + 1);
    var target = numbered.filter(function (a) { return vintraLabel(a) === wanted; })[0];
    if (target) {
      var scope = target.parentElement;
      while (scope && scope !== document.body && !vintraFirstClass(scope) && !scope.id) scope = scope.parentElement;
      var base = !scope || scope === document.body ? '' : (scope.id ? '#' + CSS.escape(scope.id) : vintraStep(scope)) + ' ';
      var numberCfg = {kind: vintraLinkLeavesPage(target) ? 'link' : 'button', selector: base + 'a', text: '', pageNumber: true};
      if (vintraControl(numberCfg) === target) return numberCfg;
    }
  }
  if (found.more) {
    var moreCfg = vintraControlSelector(found.more.el, 'loadMore', found.more.label);
    if (moreCfg) return moreCfg;
  }
  return null;
}

function vintraDetect(cfg) {
  var state = {started: Date.now(), capped: false};
  var out = {found: false, capped: false, reason: ''};
  if (!document.body) { out.reason = 'the page has no body'; return JSON.stringify(out); }
  var bodyText = vintraTextLength(document.body);
  var groups = vintraGroups(cfg, state);
  var best = null, bestScore = 0;
  for (var i = 0; i < groups.length; ++i) {
    if (Date.now() - state.started > cfg.budgetMs * 2) { state.capped = true; break; }
    var s = vintraScore(groups[i], bodyText);
    if (s > bestScore) { best = groups[i]; bestScore = s; }
  }
  out.capped = state.capped;
  if (!best || bestScore < cfg.minScore) {
    out.reason = 'no repeated records with text were found on this page';
    return JSON.stringify(out);
  }
  out.found = true;
  out.records = vintraGroupSelector(best);
  out.count = document.querySelectorAll(out.records).length;
  out.columns = vintraColumns(best.members);
  out.next = vintraFindNext(out.records);
  if (out.next) {
    var control = vintraControl(out.next);
    out.nextLabel = control ? vintraLabel(control) : '';
    out.nextAddress = out.next.kind === 'link' ? vintraNextAddress(out.next) : '';
  }
  out.elapsedMs = Date.now() - state.started;
  return JSON.stringify(out);
}
