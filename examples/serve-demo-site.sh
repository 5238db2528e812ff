#!/bin/sh
# Serves the demo site on http://127.0.0.1:8765/, the address the shipped
# templates open when VINTRA_DEMO_SITE is not set. Templates need the site
# over http: the browser does not follow links from http pages into file://.
#   examples/serve-demo-site.sh [port]
cd "$(dirname "$0")/demo-site" || exit 1
exec python3 -m http.server --bind 127.0.0.1 "${1:-8765}"
