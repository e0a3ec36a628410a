# picbrowse: `make run` starts the browser on the demo pictures, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake g++ make pkg-config libncurses-dev libchafa-dev libglib2.0-dev zlib1g-dev \
            libgtest-dev libgmock-dev libbenchmark-dev libgif-dev python3 python3-pil tmux \
            libarchive-dev liblzma-dev libisal-dev libdeflate-dev dosfstools mtools xorriso zip 7zip gcab jlha-utils groff-base \
            libsdl2-dev libx11-dev libpng-dev console-setup-linux unifont xvfb xdotool x11-apps x11-utils netpbm openbox \
            libboost-dev chromium chromium-driver python3-selenium nginx-light libsodium-dev chafa nnn
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The tools that the benchmarks measure picbrowse against.
BENCH_PACKAGES := unzip libarchive-tools
# The tests check the installed desktop entry, metainfo and bash completion.
PACKAGES += desktop-file-utils appstream-util bash-completion
# What building and running the programs needs, all that make install asks for.
INSTALL_PACKAGES := cmake g++ make pkg-config libncurses-dev libchafa-dev libglib2.0-dev zlib1g-dev \
                    libarchive-dev liblzma-dev libisal-dev libdeflate-dev libboost-dev libsodium-dev libsdl2-dev libpng-dev console-setup-linux unifont
# make deb: the build dependencies in debian/control are PACKAGES and these.
DEB_PACKAGES := debhelper dpkg-dev lintian fakeroot
# make lint and make format: the layout and the house rules of the sources
# (Debian's clang-tidy package carries run-clang-tidy too).
LINT_PACKAGES := clang-format clang-tidy

.PHONY: all deps fuzz-deps build quiet-build run window serve test test-sanitize install uninstall deb screenshots bench fuzz lint format clean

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

# The build of make run and make window, which says nothing when everything
# is up to date (the lines of real work and errors still show).
quiet-build run window: SHELL := /bin/bash
quiet-build run window: .SHELLFLAGS := -o pipefail -c
quiet-build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory | { grep -v -E '^\[ *[0-9]+%\] Built target ' || true; }

run: quiet-build
	@$(BUILD)/picbrowse $(DEMO_DRIVES)

# The demo in a desktop window.
window: quiet-build
	@$(BUILD)/picbrowse --window $(DEMO_DRIVES)

# The demo served to browser tabs on this machine (the address to open is printed).
serve: quiet-build
	@$(BUILD)/picbrowse --serve 127.0.0.1:8080 $(DEMO_DRIVES)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=]: a Release build without tests
# in $(RELEASE), installed stripped through its CMake install rules: the two
# programs, their manual pages, the desktop entry with its icons and metainfo,
# bash completion. The files installed are kept in $(RELEASE)/install_files.txt
# and the folders that the install made in $(RELEASE)/install_folders.txt, for
# make uninstall.
PREFIX ?= /usr/local
RELEASE ?= $(BUILD)-release
INSTALL_STAGE = $(RELEASE)/install-stage
install:
	@$(MAKE) --no-print-directory deps PACKAGES="$(INSTALL_PACKAGES)"
	@[ -f $(RELEASE)/CMakeCache.txt ] || cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DPICBROWSE_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target picbrowse picdecode icons
	@rm -rf $(INSTALL_STAGE) && DESTDIR=$(abspath $(INSTALL_STAGE)) cmake --install $(RELEASE) --prefix $(PREFIX) >/dev/null
	@cd $(INSTALL_STAGE) && find . -mindepth 1 -type d | sed 's|^\.||' | \
	  while IFS= read -r d; do [ -d "$(DESTDIR)$$d" ] || printf '%s\n' "$(DESTDIR)$$d"; done > ../install_folders.new
	@rm -rf $(INSTALL_STAGE)
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE) --prefix $(PREFIX) --strip
	@cd $(RELEASE) && sed 's|^|$(DESTDIR)|' install_manifest.txt | cat - install_files.txt 2>/dev/null | sort -u > install_files.new; \
	  cat install_folders.txt 2>/dev/null | sort -u - install_folders.new > install_folders.all; \
	  mv install_files.new install_files.txt && mv install_folders.all install_folders.txt && rm install_folders.new

# Removes the files that make install put in place from $(RELEASE), and the
# folders it made once they are empty.
uninstall:
	@[ -f $(RELEASE)/install_files.txt ] || { echo "make uninstall: no $(RELEASE)/install_files.txt: nothing was installed from $(RELEASE)"; exit 1; }
	@while IFS= read -r f; do rm -fv "$$f"; done < $(RELEASE)/install_files.txt
	@sort -r $(RELEASE)/install_folders.txt 2>/dev/null | \
	  while IFS= read -r d; do rmdir --ignore-fail-on-non-empty "$$d" 2>/dev/null || true; done
	@rm -f $(RELEASE)/install_files.txt $(RELEASE)/install_folders.txt

# make deb: the Debian package picbrowse_VERSION_amd64.deb, with its -dbgsym
# package, .buildinfo and .changes, in $(DEB_OUT), built by dpkg-buildpackage
# from a copy of the source tree (the suite runs in dh_auto_test) and checked
# by lintian, which fails the target on any error or warning.
DEB_OUT ?= $(BUILD)-deb
DEB_VERSION = $(shell sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)
deb: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(DEB_PACKAGES)"
	rm -rf $(DEB_OUT) && mkdir -p $(DEB_OUT)/picbrowse-$(DEB_VERSION)
	tar -cf - --exclude=./.git --exclude='./build*' --exclude='./obj-*' . | tar -xf - -C $(DEB_OUT)/picbrowse-$(DEB_VERSION)
	cd $(DEB_OUT)/picbrowse-$(DEB_VERSION) && DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" dpkg-buildpackage -b -us -uc
	lintian --fail-on error,warning --info $(DEB_OUT)/picbrowse_$(DEB_VERSION)_amd64.deb $(DEB_OUT)/picbrowse_$(DEB_VERSION)_amd64.changes
	@ls $(DEB_OUT)/*.deb

# The README's pictures of the main screens (docs/*.png), written by the
# headless scripts in tools/screenshots over the demo drive.
screenshots: build
	@for s in tools/screenshots/*.txt; do \
	  $(BUILD)/picbrowse $(DEMO_DRIVES) --script $$s || exit 1; \
	done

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

# The layout of every C++ file against .clang-format and the house rules of
# .clang-tidy over the sources of a compile database with the tests and the
# benchmarks ($(BUILD)-lint, configured, not built): each finding, then the
# count per folder (tools/lint.sh); fails on any.
lint: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(LINT_PACKAGES)"
	@cmake -S . -B $(BUILD)-lint -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICBROWSE_BENCH=ON >/dev/null
	tools/lint.sh $(BUILD)-lint $(JOBS)

# Lays out every C++ file of src/, tests/, tools/, bench/ and fuzz/ as
# .clang-format says: what make lint checks.
format:
	@$(MAKE) --no-print-directory deps PACKAGES="$(LINT_PACKAGES)"
	find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r -P $(JOBS) -n 8 clang-format -i --style=file

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-sanitize $(BUILD)-release $(BUILD)-deb $(BUILD)-lint
