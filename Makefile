# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS  ?= $(shell nproc)
HOME_DIR := $(abspath $(BUILD))/home

.PHONY: all deps configure build run test test-sanitize bench dist clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A home without settings yet starts on the demonstration database; every start stores the checksums of the
# normative data files as an installation does.
run: build
	@mkdir -p $(HOME_DIR)
	@[ -f $(HOME_DIR)/HKEY_CURRENT_USER.reg ] || printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmarod\\2.0\\State]\n"FolderDatabase"="%s"\n' "$(abspath $(BUILD))/Demo" > $(HOME_DIR)/HKEY_CURRENT_USER.reg
	@VELMAROD_HOME=$(HOME_DIR) $(BUILD)/tools/normfiles/normfiles settings $(abspath $(BUILD))/DmgFiles
	VELMAROD_HOME=$(HOME_DIR) $(BUILD)/app/Velmarod

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their own.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DVELMAROD_SANITIZE=ON -DVELMAROD_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) --target velmarod_scale_database
	@for b in $(BUILD)/bench/bench_*; do case "$$b" in *_autogen|*bench_bare_window) continue;; esac; if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

# The distribution folder build/dist: Run, Install/ with the archives and the manifest, DOC/, Index.htm.
dist: build
	cmake --build $(BUILD) --target dist

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
