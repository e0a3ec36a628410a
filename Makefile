# picbrowse: `make run` starts the browser on the demo pictures, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake g++ make pkg-config libncurses-dev libchafa-dev libglib2.0-dev \
            libgtest-dev libgmock-dev libbenchmark-dev libgif-dev python3 python3-pil tmux \
            libsdl2-dev libpng-dev zlib1g-dev console-setup-linux unifont xvfb xdotool x11-apps netpbm
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: all deps fuzz-deps build run test bench fuzz clean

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

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/picbrowse $(if $(wildcard $(BUILD)/demo),--drive C=$(BUILD)/demo --label C=DEMO)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DPICBROWSE_BENCH=ON -DPICBROWSE_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	@if [ -x bench/run.sh ]; then bench/run.sh $(BUILD)-bench; fi

fuzz: deps fuzz-deps
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug -DPICBROWSE_FUZZ=ON -DPICBROWSE_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@if [ -x fuzz/run.sh ]; then fuzz/run.sh $(BUILD)-fuzz; fi

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz
