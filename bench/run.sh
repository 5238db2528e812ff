#!/usr/bin/env bash
# Runs the benchmark programs of a build and prints one table.
#   bench/run.sh BUILD_DIR [SCRATCH_DIR]
# SCRATCH_DIR (default: $TMPDIR or /tmp) takes the saved files; they are
# deleted afterwards. Needs about 1.5 GB free there and 2 GB of memory.
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [SCRATCH_DIR]}
scratch=${2:-${TMPDIR:-/tmp}}
bin=$build/bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

memory=()
[ -d /dev/shm ] && memory=(--memory-dir /dev/shm)
load_before=$(cut -d' ' -f1 /proc/loadavg)
for rows in 100000 1000000; do
  echo "grid, $rows rows ..." >&2
  "$bin/vintra_bench_grid" --rows "$rows" --dir "$scratch" "${memory[@]}" > "$out/$rows"
  echo "de-duplication at 14, 40 and 90% removed, $rows rows ..." >&2
  "$bin/vintra_bench_dedupe" --rows "$rows" >> "$out/$rows"
done
echo "journal, 1000000 rows ..." >&2
"$bin/vintra_bench_journal" --rows 1000000 --dir "$scratch" > "$out/journal"
echo "results database (a PostgreSQL server of its own), 400 pages of 25 rows ..." >&2
"$bin/vintra_bench_results" --pages 400 --rows 25 > "$out/results"
echo "page turns of a 200-page local site, the bare engine and Vintra in turns, 4 rounds ..." >&2
"$bin/vintra_bench_capture" --vintra "$build/bin/vintra" --template "$build/bin/templates/DemoDirectory.qtp" \
  --pages 200 --rounds 4 > "$out/capture"
echo "captures with and without detail pages in turns, 20 pages, 4 rounds ..." >&2
"$bin/vintra_bench_detail_pages" --vintra "$build/bin/vintra" --pages 20 --rounds 4 > "$out/detail"
echo "table view, 1000000 rows ..." >&2
QT_QPA_PLATFORM=offscreen "$bin/vintra_bench_view" --rows 1000000 > "$out/view" 2>/dev/null

val() { awk -v k="$2" '$1 == k { print $2 }' "$out/$1"; }
fmt() { [ -n "$2" ] && printf "%.${1}f" "$2" || printf -- "-"; }
line() { printf "%-44s %14s %14s   %s\n" "$1" "$2" "$3" "$4"; }
# median and range of KEY_median, KEY_min, KEY_max
mid() { fmt "$1" "$(val "$2" "$3_median")"; }
range() { printf "%s to %s" "$(fmt "$1" "$(val "$2" "$3_min")")" "$(fmt "$1" "$(val "$2" "$3_max")")"; }
spread() { line "$1" "$(mid "$2" "$3" "$4")" "$(range "$2" "$3" "$4")" "${5:-}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo
line "measure" "100,000 rows" "1,000,000 rows" "target"
line "-------" "------------" "--------------" "------"
line "intake, record lines/s (100 a page)" "$(fmt 0 "$(val 100000 intake_lines_per_s)")" "$(fmt 0 "$(val 1000000 intake_lines_per_s)")" ""
line "intake, rows added/s" "$(fmt 0 "$(val 100000 intake_rows_per_s)")" "$(fmt 0 "$(val 1000000 intake_rows_per_s)")" ""
line "record lines fed (30% exact repeats)" "$(fmt 0 "$(val 100000 intake_lines)")" "$(fmt 0 "$(val 1000000 intake_lines)")" ""
line "grid text as record lines, MB" "$(fmt 0 "$(val 100000 text_mb)")" "$(fmt 0 "$(val 1000000 text_mb)")" ""
line "peak memory after intake (VmHWM), MB" "$(fmt 0 "$(val 100000 grid_peak_mb)")" "$(fmt 0 "$(val 1000000 grid_peak_mb)")" "< 400 at 1M"
line "  own memory (RssAnon) before intake, MB" "$(fmt 0 "$(val 100000 base_anon_mb)")" "$(fmt 0 "$(val 1000000 base_anon_mb)")" ""
line "  own memory (RssAnon) after intake, MB" "$(fmt 0 "$(val 100000 grid_anon_mb)")" "$(fmt 0 "$(val 1000000 grid_anon_mb)")" ""
line "page of 100 at 10,000 rows (+10,000), ms (median)" "$(fmt 3 "$(val 100000 page10k_median_ms)")" "$(fmt 3 "$(val 1000000 page10k_median_ms)")" ""
line "page of 100 at N rows, ms (median)" "$(fmt 3 "$(val 100000 pageN_median_ms)")" "$(fmt 3 "$(val 1000000 pageN_median_ms)")" "< 2 at 1M"
line "page of 100 at N rows, ms (max of 100)" "$(fmt 3 "$(val 100000 pageN_max_ms)")" "$(fmt 3 "$(val 1000000 pageN_max_ms)")" ""
line "page at N / page at 10,000 (taken in turns)" "$(ratio "$(val 100000 pageN_median_ms)" "$(val 100000 page10k_median_ms)")" "$(ratio "$(val 1000000 pageN_median_ms)" "$(val 1000000 page10k_median_ms)")" "<= 2"
line "de-duplication of the intake data, ms" "$(fmt 0 "$(val 100000 dedupe_ms)")" "$(fmt 0 "$(val 1000000 dedupe_ms)")" "< 500 at 1M"
line "  rows removed" "$(fmt 0 "$(val 100000 dedupe_removed)")" "$(fmt 0 "$(val 1000000 dedupe_removed)")" ""
for share in 14 40 90; do
  line "de-duplication, $share% of the rows removed, ms" "$(fmt 0 "$(val 100000 dedupe${share}_ms)")" "$(fmt 0 "$(val 1000000 dedupe${share}_ms)")" "< 500 at 1M"
  line "  the same in CPU time, ms" "$(fmt 0 "$(val 100000 dedupe${share}_cpu_ms)")" "$(fmt 0 "$(val 1000000 dedupe${share}_cpu_ms)")" ""
  line "  page faults taken (fresh memory)" "$(fmt 0 "$(val 100000 dedupe${share}_page_faults)")" "$(fmt 0 "$(val 1000000 dedupe${share}_page_faults)")" ""
done
line "CSV to $scratch, MB/s (file synced, protection on)" "$(fmt 0 "$(val 100000 csv_mb_per_s)")" "$(fmt 0 "$(val 1000000 csv_mb_per_s)")" ">= 500"
line "CSV to /dev/shm, formula protection on, MB/s" "$(fmt 0 "$(val 100000 csv_memory_mb_per_s)")" "$(fmt 0 "$(val 1000000 csv_memory_mb_per_s)")" ">= 500"
line "  the same with protection off, MB/s" "$(fmt 0 "$(val 100000 csv_memory_unprotected_mb_per_s)")" "$(fmt 0 "$(val 1000000 csv_memory_unprotected_mb_per_s)")" ""
line "CSV file size, MB" "$(fmt 0 "$(val 100000 csv_mb)")" "$(fmt 0 "$(val 1000000 csv_mb)")" ""
line "workbook (.xlsx), s" "$(fmt 2 "$(val 100000 xlsx_s)")" "$(fmt 2 "$(val 1000000 xlsx_s)")" "< 15 at 1M"
line "peak memory during the saves, MB" "$(fmt 0 "$(val 100000 export_peak_mb)")" "$(fmt 0 "$(val 1000000 export_peak_mb)")" ""
line "header click sort, ms" "$(fmt 0 "$(val 100000 header_sort_ms)")" "$(fmt 0 "$(val 1000000 header_sort_ms)")" ""
line "next row after it (sorts by caption), ms" "$(fmt 0 "$(val 100000 resort_add_ms)")" "$(fmt 0 "$(val 1000000 resort_add_ms)")" ""
line "peak memory during the sorts, MB" "$(fmt 0 "$(val 100000 sort_peak_mb)")" "$(fmt 0 "$(val 1000000 sort_peak_mb)")" ""
echo
line "table view over the grid (offscreen)" "" "1,000,000 rows" ""
line "set up and first paint, ms" "" "$(fmt 1 "$(val view view_attach_ms)")" ""
line "page of 100 added and painted, ms (median)" "" "$(fmt 1 "$(val view view_page_median_ms)")" "no stall"
line "page of 100 added and painted, ms (max)" "" "$(fmt 1 "$(val view view_page_max_ms)")" ""
line "  of which insertion, ms (median)" "" "$(fmt 1 "$(val view view_page_insert_median_ms)")" ""
line "  of which painting, ms (median)" "" "$(fmt 1 "$(val view view_page_paint_median_ms)")" ""
line "scroll to a random place and paint, ms (median)" "" "$(fmt 1 "$(val view view_scroll_median_ms)")" "no stall"
line "scroll to a random place and paint, ms (max)" "" "$(fmt 1 "$(val view view_scroll_max_ms)")" ""
line "select a row, ms" "" "$(fmt 1 "$(val view view_select_ms)")" ""
line "header click sort with the view, ms" "" "$(fmt 0 "$(val view view_header_sort_ms)")" ""
line "next row after it, with the view, ms" "" "$(fmt 0 "$(val view view_resort_add_ms)")" ""
line "de-duplication with the view, ms" "" "$(fmt 0 "$(val view view_dedupe_ms)")" ""
echo
line "capture journal (SQLite file in $scratch)" "" "1,000,000 rows" ""
line "page of 100 through the grid alone, ms (median)" "" "$(fmt 3 "$(val journal page_plain_median_ms)")" ""
line "journal's part of a page, ms (median, clock)" "" "$(fmt 3 "$(val journal page_journal_ms)")" ""
line "journal's part of a page, ms (median, CPU)" "" "$(fmt 3 "$(val journal page_journal_cpu_ms)")" ""
line "  share of the page's intake (CPU)" "" "$(fmt 3 "$(val journal page_journal_cpu_share)")" "<= 0.05"
line "page written to the file, ms (median)" "" "$(fmt 3 "$(val journal page_commit_median_ms)")" "< 1"
line "page written to the file, ms (max of 100)" "" "$(fmt 3 "$(val journal page_commit_max_ms)")" ""
line "journal file after the fill, MB" "" "$(fmt 0 "$(val journal file_mb)")" ""
line "restore offer (open and count), ms" "" "$(fmt 1 "$(val journal offer_ms)")" ""
line "restore in caption order, s" "" "$(fmt 2 "$(val journal restore_s)")" "seconds"
line "restore sorted by a column, s" "" "$(fmt 2 "$(val journal restore_sorted_s)")" ""
line "peak memory during the restore, MB" "" "$(fmt 0 "$(val journal restore_peak_mb)")" ""
line "delete 10 rows, ms" "" "$(fmt 1 "$(val journal delete_ms)")" ""
line "undo it (the grid rebuilt), s" "" "$(fmt 2 "$(val journal undo_s)")" ""
line "header click recorded (new base), ms" "" "$(fmt 0 "$(val journal sort_record_ms)")" ""
echo
line "results database (PostgreSQL, 8 columns)" "" "400 pages of 25" ""
line "new page (pages row, COPY, commit), ms (median)" "" "$(fmt 2 "$(val results results_new_page_median_ms)")" ""
line "new page, ms (max)" "" "$(fmt 2 "$(val results results_new_page_max_ms)")" ""
line "new pages a second" "" "$(fmt 0 "$(val results results_new_pages_per_s)")" ""
line "new rows a second" "" "$(fmt 0 "$(val results results_new_rows_per_s)")" ""
line "page written again (nothing added), ms (median)" "" "$(fmt 2 "$(val results results_again_page_median_ms)")" ""
line "pages written again a second" "" "$(fmt 0 "$(val results results_again_pages_per_s)")" ""
line "page handed to the writer, ms (median)" "" "$(fmt 4 "$(val results results_enqueue_median_ms)")" "no wait"
line "pages through the writer a second" "" "$(fmt 0 "$(val results results_writer_pages_per_s)")" ""
echo
line "page turns (200 local pages of 25 records)" "median" "range, 4 rounds" ""
line "-------" "------" "--------------" ""
spread "bare engine with a view, ms a page" 1 capture capture_anchor_ms_per_page
spread "Vintra without a window, ms a page" 1 capture capture_vintra_ms_per_page
spread "  Vintra / bare engine, round by round" 2 capture capture_ratio "<= 1.3"
spread "bare engine, CPU ms a page (process tree)" 1 capture capture_anchor_cpu_ms_per_page
spread "Vintra, CPU ms a page (process tree)" 1 capture capture_vintra_cpu_ms_per_page
spread "  the same in CPU time, round by round" 2 capture capture_cpu_ratio ""
spread "bare engine, CPU s of the whole run" 2 capture capture_anchor_run_cpu_s
spread "Vintra, CPU s of the whole run" 2 capture capture_vintra_run_cpu_s
line "  load average at start and end" "$(val capture capture_load_start)" "$(val capture capture_load_end)" ""
echo
line "detail pages (20 results pages of 25 records)" "median" "range, 4 rounds" ""
line "-------" "------" "--------------" ""
spread "without detail pages, s a page" 3 detail detail_without_s_per_page
spread "with detail pages (--wants-email), s a page" 3 detail detail_with_s_per_page
spread "  with / without, round by round" 2 detail detail_ratio "<= 3"
spread "without, CPU s a page (process tree)" 3 detail detail_without_cpu_s_per_page
spread "with, CPU s a page (process tree)" 3 detail detail_with_cpu_s_per_page
spread "  the same in CPU time, round by round" 2 detail detail_cpu_ratio ""
spread "without, CPU s of the whole run" 2 detail detail_without_run_cpu_s
spread "with, CPU s of the whole run" 2 detail detail_with_run_cpu_s
line "  load average at start and end" "$(val detail detail_load_start)" "$(val detail detail_load_end)" ""
# Other programs at work on the machine slow every figure above; the load
# says how busy it was (CPU time is the steadier measure then).
echo "load average before and after: $load_before, $(cut -d' ' -f1 /proc/loadavg) ($(nproc) processors)"
