# picbrowse: `make run` starts the browser on the demo pictures, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake g++ make pkg-config libncurses-dev libchafa-dev libglib2.0-dev zlib1g-dev \
            libgtest-dev libgmock-dev libbenchmark-dev libgif-dev python3 python3-pil tmux \
            libarchive-dev liblzma-dev dosfstools mtools xorriso zip 7zip gcab jlha-utils groff-base \
            libsdl2-dev libpng-dev console-setup-linux unifont xvfb xdotool x11-apps netpbm
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The tools that the benchmarks measure picbrowse against.
BENCH_PACKAGES := unzip libarchive-tools

.PHONY: all deps fuzz-deps bench-deps build run window test test-sanitize install uninstall screenshots bench fuzz clean

all: build

# Installs the Debian packages that are missing (as root), or names the command to run.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

fuzz-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"

bench-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

DEMO_DRIVES = $(if $(wildcard $(BUILD)/demo),--drive C=$(BUILD)/demo --label C=DEMO) \
	  $(if $(wildcard $(BUILD)/demo-floppy.img),--drive A=$(BUILD)/demo-floppy.img) \
	  $(if $(wildcard $(BUILD)/demo-gallery.zip),--drive D=$(BUILD)/demo-gallery.zip --label D=GALLERY)

run: build
	@$(BUILD)/picbrowse $(DEMO_DRIVES)

# The demo in a desktop window.
window: build
	@$(BUILD)/picbrowse --window $(DEMO_DRIVES)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=]: the two programs, the manual
# page and the desktop entry that opens the window.
PREFIX ?= /usr/local
BINDIR = $(DESTDIR)$(PREFIX)/bin
MAN1DIR = $(DESTDIR)$(PREFIX)/share/man/man1
APPDIR = $(DESTDIR)$(PREFIX)/share/applications
install: build
	install -d $(BINDIR) $(MAN1DIR) $(APPDIR)
	install -m 755 $(BUILD)/picbrowse $(BUILD)/picdecode $(BINDIR)/
	install -m 644 man/picbrowse.1 $(MAN1DIR)/
	install -m 644 desktop/picbrowse.desktop $(APPDIR)/

# The README's pictures of the main screens (docs/*.png), written by the
# headless scripts in tools/screenshots over the demo drive.
screenshots: build
	@for s in tools/screenshots/*.txt; do \
	  $(BUILD)/picbrowse $(DEMO_DRIVES) --script $$s || exit 1; \
	done

uninstall:
	rm -f $(BINDIR)/picbrowse $(BINDIR)/picdecode $(MAN1DIR)/picbrowse.1 $(APPDIR)/picbrowse.desktop

# The whole suite again, built with the address and undefined-behaviour
# sanitizers and the library's assertions; any report fails its test.
SANITIZE_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp
test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICBROWSE_SANITIZE=ON
	$(SANITIZE_ENV) cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

bench: deps bench-deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DPICBROWSE_BENCH=ON -DPICBROWSE_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	@if [ -x bench/run.sh ]; then bench/run.sh $(BUILD)-bench; fi

fuzz: deps fuzz-deps
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug -DPICBROWSE_FUZZ=ON -DPICBROWSE_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@if [ -x fuzz/run.sh ]; then fuzz/run.sh $(BUILD)-fuzz; fi

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-sanitize
