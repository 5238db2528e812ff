"""A local site of result lists for the job benchmarks, and a template for it.

/list?city=C&p=N shows `rows` records of city C on page N and a next link up
to page `last_page`; both are set on the running site.
"""
import http.server
import os
import socketserver
import threading


class _Pages(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        from urllib.parse import parse_qs, urlparse
        query = parse_qs(urlparse(self.path).query)
        city = query.get("city", ["x"])[0]
        page = int(query.get("p", ["1"])[0])
        site = self.server
        rows = "".join(f"<tr><td>{city} {page}-{i}</td><td>{i}</td></tr>" for i in range(site.rows))
        nxt = f'<a rel="next" href="/list?city={city}&p={page + 1}">next</a>' if page < site.last_page else ""
        body = f"<html><body><table id='t'><tbody>{rows}</tbody></table>{nxt}</body></html>".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a load the program gave up (the next job's page, its end)


class ListSite(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, rows, last_page):
        super().__init__(("127.0.0.1", 0), _Pages)
        self.rows = rows
        self.last_page = last_page
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def write_template(self, folder, name):
        """A template file for this site, its start page filled from ${CITY}; returns its path."""
        path = os.path.join(folder, name + ".qtpj")
        with open(path, "w") as f:
            f.write(f'{{"format": 1, "name": "{name}", "author": "bench", "note": "",'
                    f' "start": "http://127.0.0.1:{self.server_address[1]}/list?city=${{CITY}}&p=1",'
                    ' "records": "#t > tbody > tr",'
                    ' "columns": [{"caption": "Name", "selector": ":scope > td:nth-of-type(1)"},'
                    '             {"caption": "N", "selector": ":scope > td:nth-of-type(2)"}],'
                    ' "next": {"kind": "link", "selector": "a[rel~=next]"}}\n')
        return path
