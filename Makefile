# Front door: make run, make test, make bench, make install, make deb,
# make pictures, make fuzz, make web.
.PHONY: run test test-sanitize test-soft test-extended test-aarch64 bench install deb pictures \
	fuzz fuzz-long pty-runs clean
.PHONY: web serve-web test-web pictures-web bench-web try-xtermjs

JOBS ?= $(shell nproc)
# Tests at once: most of a test's time is spent waiting for a terminal, a
# window or a child, so four a core keep the cores busy.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 4 )))
# Options of the whole-process benchmark, e.g. BENCH_ARGS="--wait 5 --runs 21".
BENCH_ARGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 5

run:
	@tools/deps.sh build
	@cmake --preset program >/dev/null
	@cmake --build --preset program -j $(JOBS)
	@./build/program/crlocus

test:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(TEST_JOBS)

test-sanitize:
	@tools/deps.sh test
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(TEST_JOBS)

# The suites whose outcomes hang on the extended type (arithmetic, run-time
# errors, table, plot) on the build with the software extended type.
test-soft:
	@tools/deps.sh test
	cmake --preset soft >/dev/null
	cmake --build --preset soft -j $(JOBS) --target extended_suites
	ctest --preset soft -j $(TEST_JOBS) -L extended

# The software extended type against the x87 unit on about 10^8 operations,
# and crlocus-table of the builds in TABLE_BUILDS printing the same for 500
# ranges. TABLE_BUILDS="release soft aarch64" adds the aarch64 build under
# QEMU, built here as the others are; the cross tools and QEMU are what
# tools/deps.sh aarch64 installs.
EXTENDED_RANDOM_OPS ?= 9000000
TABLE_RANGES ?= 500
TABLE_BUILDS ?= release soft
table_command = $(if $(filter aarch64,$(1)),qemu-aarch64 -L / )build/$(1)/crlocus-table
test-extended:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target test_numeric_soft_extended crlocus-table
	$(foreach b,$(filter-out release,$(TABLE_BUILDS)),cmake --preset $(b) >/dev/null && \
	  cmake --build --preset $(b) -j $(JOBS) --target crlocus-table && ) true
	@# The operations on one core, the tables beside them.
	CRLOCUS_EXTENDED_RANDOM_OPS=$(EXTENDED_RANDOM_OPS) ./build/release/tests/test_numeric_soft_extended \
	  >build/release/extended_ops.log 2>&1 & ops=$$!; \
	tools/compare-tables.sh $(TABLE_RANGES) $(foreach b,$(TABLE_BUILDS),"$(call table_command,$(b))"); \
	tables=$$?; wait $$ops; ops_status=$$?; tail -3 build/release/extended_ops.log; \
	[ $$ops_status -eq 0 ] || cat build/release/extended_ops.log; \
	[ $$tables -eq 0 ] && [ $$ops_status -eq 0 ]

# The cross build for aarch64, its tests under QEMU.
test-aarch64:
	@tools/deps.sh aarch64
	cmake --preset aarch64 >/dev/null
	cmake --build --preset aarch64 -j $(JOBS)
	ctest --preset aarch64 -j $(TEST_JOBS)

bench:
	@tools/deps.sh test
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/crlocus_bench
	./build/bench/bench/crlocus_bench_encoders
	./build/bench/bench/whole_process $(BENCH_ARGS)

install:
	@tools/deps.sh build
	@cmake --preset program >/dev/null
	@cmake --build --preset program -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build/program --prefix "$(PREFIX)"

deb:
	@tools/deps.sh deb
	@cmake --preset deb >/dev/null
	@cmake --build --preset deb -j $(JOBS)
	cd build/deb && cpack
	lintian --fail-on error build/deb/*.deb

# The README's pictures, taken by the end-to-end harness.
pictures:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target readme_pictures
	@mkdir -p docs/pictures
	./build/release/tests/readme_pictures docs/pictures

# Many whole runs of the program per class of what can happen to a run, with
# a table of the outcomes: PTY_RUNS_ARGS="--runs 200 --class NAME".
PTY_RUNS_ARGS ?=
pty-runs:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target pty_runs
	./build/release/tests/pty_runs $(PTY_RUNS_ARGS)

# Each fuzz target over its seed corpus, then for FUZZ_SECONDS (default 5);
# make fuzz-long runs each for FUZZ_LONG_SECONDS (default 600).
FUZZ_LONG_SECONDS ?= 600
fuzz:
	@tools/deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh

fuzz-long:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_LONG_SECONDS)

# The web page (build/web/index.html) and crlocus-table for node. Debian's
# Emscripten runs its tools with the system node, which finds their modules
# in /usr/share/nodejs.
WEB_ENV = NODE_PATH=/usr/share/nodejs
WEB_PORT ?= 8022
# Generated ranges the node table is compared over, beside the fixed ones.
WEB_TABLE_RANGES ?= 170
web:
	@tools/deps.sh web
	cd web && npm ci --no-audit --no-fund --loglevel=error
	$(WEB_ENV) cmake --preset web >/dev/null
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

serve-web: web
	node web/serve.js build/web $(WEB_PORT)

# The page in headless Chromium against the native program, a short run of
# it in Firefox and WebKitGTK, its server, and the node table against the
# native table.
test-web: web
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target crlocus crlocus-table
	cd web && node --test test/serve.test.js test/node.test.js test/page.test.js test/engines.test.js
	tools/compare-tables.sh $(WEB_TABLE_RANGES) build/release/crlocus-table "node build/web/crlocus-table.js"

# The native program on a real pty in xterm.js with its image addon, in
# headless Chromium: the sizes and colours of its pictures measured on
# screenshots, through a shrink and a growth of the terminal. XTERMJS_SCALE,
# XTERMJS_LINE_HEIGHT and XTERMJS_ROWS try other screens (tools/xtermjs/try.js).
try-xtermjs:
	@tools/deps.sh test web
	cd web && npm ci --no-audit --no-fund --loglevel=error
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target crlocus
	node tools/xtermjs/try.js

# The page's load to prompt, Enter to picture and bytes on the wire in
# Chromium, Firefox and WebKitGTK, and the node table's time against the
# native table's.
bench-web: web
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target crlocus-table
	node bench/web_page.js --runs 11

# The README's picture of the page, taken in headless Chromium.
pictures-web: web
	@mkdir -p docs/pictures
	node web/test/screenshot.js docs/pictures/web.png

clean:
	rm -rf build
