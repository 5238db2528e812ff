#!/usr/bin/env python3
"""Writes the demo site (examples/demo-site/) from the records below.

The site is static and committed; run this again only after changing the
records or the page markup:  python3 examples/make-demo-site.py

Pages:
  index.html                search form; it leads to results-1.html
  results-1..4.html         the directory's result list, 12 records a page,
                            "Next »" link (rel="next") on all but the last;
                            the last record of page 1 is also the first of
                            page 2, as real directories often do
  detail/NNNN.html          one page per record, with its e-mail address
                            (a mailto: link) when the record has one
  browse.html               the same directory in a quick view: the list is
                            drawn by page script and the "Next" button
                            (id "next") redraws it in place; disabled on the
                            last page
  archive-1..2.html         a listing whose page 2 repeats page 1 (a site
                            that keeps serving the same page)
"""
import html
import json
import os
import shutil

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo-site")

# name, city, phone, category, e-mail ("" when the detail page shows none)
RECORDS = [
    ("Café Müller", "Zürich", "+41 44 555 01 01", "Café", "info@cafe-mueller.example"),
    ("Ταβέρνα Ο Μάκης", "Αθήνα", "+30 21 0555 0102", "Restaurant", "makis@taverna.example"),
    ("Книжный дом «Глобус»", "Москва", "+7 495 555 01 03", "Books", "globus@knigi.example"),
    ("上海书店", "上海", "+86 21 5555 0104", "Books", "shop@shanghai-books.example"),
    ("O'Brien & Sons Hardware", "Dublin", "+353 1 555 0105", "Hardware", "sales@obrien-sons.example"),
    ("Panadería Núñez", "Sevilla", "+34 954 555 106", "Bakery", "hola@panaderia-nunez.example"),
    ("Łódź Bike Works", "Łódź", "+48 42 555 01 07", "Bicycles", ""),
    ("Brasserie Élysée", "Lyon", "+33 4 55 50 01 08", "Restaurant", "contact@brasserie-elysee.example"),
    ("Nordic Yarn Shop", "Bergen", "+47 55 55 01 09", "Crafts", "yarn@nordic.example"),
    ("Smith Plumbing", "Leeds", "+44 113 555 0110", "Plumbing", "office@smith-plumbing.example"),
    ("Ristorante Da Gino", "Napoli", "+39 081 555 0111", "Restaurant", ""),
    ("Åsa's Flowers", "Malmö", "+46 40 555 01 12", "Florist", "asa@flowers.example"),
    # page 2 shows the record above again, then these
    ("Kowalski Electrics", "Kraków", "+48 12 555 01 13", "Electrician", "biuro@kowalski.example"),
    ("Μουσικό Σπίτι Αρμονία", "Θεσσαλονίκη", "+30 231 055 0114", "Music", "info@armonia.example"),
    ("Пекарня «Колосок»", "Санкт-Петербург", "+7 812 555 01 15", "Bakery", "kolosok@bakery.example"),
    ("北京茶馆", "北京", "+86 10 5555 0116", "Tea house", "cha@beijing-teahouse.example"),
    ("García Auto Repair", "Madrid", "+34 91 555 0117", "Garage", "taller@garcia-auto.example"),
    ("Hôtel du Lac", "Annecy", "+33 4 55 50 01 18", "Hotel", "reception@hotel-du-lac.example"),
    ("Bäckerei Schön", "Wien", "+43 1 555 0119", "Bakery", ""),
    ("Patel Pharmacy", "Leicester", "+44 116 555 0120", "Pharmacy", "care@patel-pharmacy.example"),
    ("Zoë's Yoga Studio", "Brighton", "+44 1273 555 121", "Fitness", "zoe@yoga.example"),
    ("Tanaka Sushi", "London", "+44 20 5555 0122", "Restaurant", "hello@tanaka-sushi.example"),
    ("Čapek Antiques", "Praha", "+420 2 5555 0123", "Antiques", "obchod@capek-antik.example"),
    # page 3
    ("Ferreira Azulejos", "Lisboa", "+351 21 555 0124", "Tiles", "loja@ferreira-azulejos.example"),
    ("Δρόμος Βιβλιοπωλείο", "Πάτρα", "+30 261 055 0125", "Books", "dromos@vivlia.example"),
    ("Мастерская «Дерево»", "Казань", "+7 843 555 01 26", "Carpentry", ""),
    ("广州电器行", "广州", "+86 20 5555 0127", "Electronics", "dianqi@guangzhou.example"),
    ("Van der Berg Tuinen", "Utrecht", "+31 30 555 0128", "Gardening", "info@vdberg-tuinen.example"),
    ("Müller-Lüdenscheidt GmbH", "Köln", "+49 221 555 0129", "Wholesale", "vertrieb@ml-gmbh.example"),
    ("Søren's Coffee Bar", "København", "+45 33 55 01 30", "Café", "soren@coffee.example"),
    ("Haddad Bakery", "Marseille", "+33 4 91 55 01 31", "Bakery", "haddad@boulangerie.example"),
    ("Rossi Calzature", "Milano", "+39 02 555 0132", "Shoes", "negozio@rossi-calzature.example"),
    ("Jones Locksmiths", "Cardiff", "+44 29 5555 0133", "Locksmith", ""),
    ("Ödön Szabó Tailor", "Budapest", "+36 1 555 0134", "Tailor", "szabo@szabo-tailor.example"),
    ("Nguyễn Phở House", "Berlin", "+49 30 555 0135", "Restaurant", "pho@nguyen.example"),
    # page 4 (last)
    ("Fjällräven Outdoor", "Umeå", "+46 90 555 01 36", "Outdoor", "shop@fjall-outdoor.example"),
    ("Κηπουρική Ηλιος", "Ηράκλειο", "+30 281 055 0137", "Gardening", "ilios@kipos.example"),
    ("Аптека «Здоровье»", "Новосибирск", "+7 383 555 01 38", "Pharmacy", "apteka@zdorovie.example"),
    ("深圳科技园", "深圳", "+86 755 5555 0139", "Electronics", "info@sz-tech.example"),
    ("Dubois Fromagerie", "Paris", "+33 1 55 50 01 40", "Cheese", "fromages@dubois.example"),
    ("Ibáñez Vinos", "Logroño", "+34 941 555 141", "Wine", ""),
    ("Kaya Halı", "İstanbul", "+90 212 555 0142", "Carpets", "kaya@hali.example"),
]

PAGES = [RECORDS[0:12], RECORDS[11:23], RECORDS[23:35], RECORDS[35:]]
ARCHIVE = RECORDS[4:14]
BROWSE_PER_PAGE = 15

STYLE = """body { font-family: sans-serif; margin: 0; color: #222; }
header { background: #1d4f73; color: #fff; padding: 12px 20px; }
header a { color: #fff; }
main { padding: 12px 20px; }
table { border-collapse: collapse; margin: 12px 0; }
th, td { border: 1px solid #bbb; padding: 4px 8px; text-align: left; }
th { background: #e8eef3; }
.pager { margin: 12px 0; }
.pager a, .pager span, .pager button { margin-right: 12px; }
dl { display: grid; grid-template-columns: 8em auto; }
"""


def e(text):
    return html.escape(text, quote=True)


def number(record):
    return RECORDS.index(record) + 1


def detail_href(record, prefix=""):
    return "%sdetail/%04d.html" % (prefix, number(record))


def page(title, body, prefix=""):
    return """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>%s</title>
<link rel="stylesheet" href="%sstyle.css">
</head>
<body>
<header><a href="%sindex.html">Lakeside Trade Directory</a></header>
<main>
%s
</main>
</body>
</html>
""" % (e(title), prefix, prefix, body)


def record_row(record):
    name, city, phone, category, _ = record
    return ('<tr class="record"><td class="name"><a href="%s">%s</a></td>'
            '<td class="city">%s</td><td class="phone">%s</td>'
            '<td class="category">%s</td></tr>'
            % (detail_href(record), e(name), e(city), e(phone), e(category)))


def result_table(records):
    rows = "\n".join(record_row(r) for r in records)
    return ('<table id="results">\n<thead><tr><th>Name</th><th>City</th><th>Phone</th>'
            '<th>Category</th></tr></thead>\n<tbody>\n%s\n</tbody>\n</table>' % rows)


def listing(stem, pages, k, heading):
    links = []
    if k > 1:
        links.append('<a href="%s-%d.html" rel="prev">« Previous</a>' % (stem, k - 1))
    links.append("<span>Page %d of %d</span>" % (k, len(pages)))
    if k < len(pages):
        links.append('<a href="%s-%d.html" rel="next" class="next">Next »</a>' % (stem, k + 1))
    pager = '<nav class="pager">%s</nav>' % " ".join(links)
    body = "<h1>%s</h1>\n%s\n%s\n%s" % (e(heading), pager, result_table(pages[k - 1]), pager)
    return page("%s, page %d" % (heading, k), body)


def detail(record):
    name, city, phone, category, email = record
    mail = ('<a class="email" href="mailto:%s">%s</a>' % (e(email), e(email))) if email else "not listed"
    body = """<h1 class="name">%s</h1>
<dl>
<dt>Category</dt><dd class="category">%s</dd>
<dt>City</dt><dd class="city">%s</dd>
<dt>Phone</dt><dd class="phone">%s</dd>
<dt>E-mail</dt><dd>%s</dd>
</dl>
<p><a href="javascript:history.back()">Back to the results</a></p>""" % (
        e(name), e(category), e(city), e(phone), mail)
    return page(name, body, prefix="../")


INDEX = """<h1>Find a business</h1>
<form id="search" action="results-1.html" method="get">
<label>What <input name="what" value="all"></label>
<label>Where <input name="where" value="Europe"></label>
<button type="submit">Search</button>
</form>
<p>Or <a href="browse.html">browse the whole directory</a> in the quick view.</p>
<p>Older entries: <a href="archive-1.html">the archive</a>.</p>"""

BROWSE = """<h1>Quick view</h1>
<nav class="pager"><span id="pageno"></span><button type="button" id="next">Next</button></nav>
<table id="results">
<thead><tr><th>Name</th><th>City</th><th>Phone</th><th>Category</th></tr></thead>
<tbody></tbody>
</table>
<script>
var records = %s;
var perPage = %d;
var current = 0;
function text(tag, cls, value) {
  var cell = document.createElement(tag);
  cell.className = cls;
  cell.textContent = value;
  return cell;
}
function draw() {
  var body = document.querySelector('#results tbody');
  body.textContent = '';
  var pages = Math.ceil(records.length / perPage);
  records.slice(current * perPage, (current + 1) * perPage).forEach(function (r) {
    var row = document.createElement('tr');
    row.className = 'record';
    var name = document.createElement('td');
    name.className = 'name';
    var link = document.createElement('a');
    link.href = r[4];
    link.textContent = r[0];
    name.appendChild(link);
    row.appendChild(name);
    row.appendChild(text('td', 'city', r[1]));
    row.appendChild(text('td', 'phone', r[2]));
    row.appendChild(text('td', 'category', r[3]));
    body.appendChild(row);
  });
  document.getElementById('pageno').textContent = 'Page ' + (current + 1) + ' of ' + pages;
  document.getElementById('next').disabled = current + 1 >= pages;
}
document.getElementById('next').addEventListener('click', function () {
  current += 1;
  draw();
});
draw();
</script>"""


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(os.path.join(OUT, "detail"))

    def write(name, text):
        with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)

    write("style.css", STYLE)
    write("index.html", page("Lakeside Trade Directory", INDEX))
    for k in range(1, len(PAGES) + 1):
        write("results-%d.html" % k, listing("results", PAGES, k, "Search results"))
    for k in (1, 2):
        write("archive-%d.html" % k, listing("archive", [ARCHIVE, ARCHIVE], k, "Archive"))
    for record in RECORDS:
        write(detail_href(record), detail(record))
    browse_data = [[r[0], r[1], r[2], r[3], detail_href(r)] for r in RECORDS]
    write("browse.html", page("Quick view", BROWSE % (
        json.dumps(browse_data, ensure_ascii=False, indent=0), BROWSE_PER_PAGE)))


if __name__ == "__main__":
    main()
