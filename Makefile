# Two commands do everything on a fresh Debian machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: run test deps deps-run bench fuzz test-exhaustive build-release build-test deb clean

# What building and running need, for `make run`; everything else (tests, lint, benchmarks,
# fuzzing, the man page and the package) for the other targets.
deps-run:
	@scripts/install-deps.sh run

deps:
	@scripts/install-deps.sh test

build-release: deps-run
	cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCESTOVO_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build-release
	@./build/release/cestovo

build-test: deps
	cmake -S . -B build/test $(GEN) -DCMAKE_BUILD_TYPE=Debug -DCESTOVO_SANITIZE=ON
	cmake --build build/test -j $(JOBS)

# Tests registered without a TIMEOUT of their own get ctest's default, so that a hang fails in
# minutes rather than at CI's cap.
TEST_TIMEOUT ?= 600
test: build-test
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

bench: deps
	cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DCESTOVO_BUILD_TESTS=OFF -DCESTOVO_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@# Every benchmark runs; one that misses a budget says so and the rest go on, but one that
	@# crashes fails the target.
	@crashed=0; for b in build/bench/bench/*/bench_*; do \
		[ -x "$$b" ] || continue; "$$b"; status=$$?; name=$$(basename $$b); \
		if [ $$status -ge 128 ]; then echo "make bench: $$name crashed (status $$status)" >&2; crashed=1; \
		elif [ $$status -ne 0 ]; then echo "make bench: $$name ended with status $$status (a budget missed, or see above)"; fi; \
	done; exit $$crashed

FUZZ_SECONDS ?= 60
fuzz: deps
	CXX=clang++ CC=clang cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCESTOVO_BUILD_TESTS=OFF -DCESTOVO_BUILD_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	@set -e; for f in build/fuzz/fuzz/*/fuzz_*; do \
		[ -x "$$f" ] || continue; name=$$(basename $$f); \
		mkdir -p build/fuzz/corpus/$$name; \
		seeds=$$(dirname $$f | sed 's|build/fuzz/||')/corpus/$$name; \
		echo "== $$name ($(FUZZ_SECONDS) s)"; \
		"$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build/fuzz/corpus/$$name $$( [ -d $$seeds ] && echo $$seeds ); \
	done

# The Debian package, left as build/cestovo_<version>_<architecture>.deb.
deb: deps
	cmake -S . -B build/deb $(GEN) -DCMAKE_BUILD_TYPE=Release -DCESTOVO_BUILD_TESTS=OFF
	cmake --build build/deb -j $(JOBS)
	cd build/deb && cpack -G DEB -B $(CURDIR)/build
	rm -rf build/_CPack_Packages
	@ls build/cestovo_*.deb

# Every float's money text against snprintf: about an hour of processor time, so not in `make test`.
test-exhaustive: deps
	cmake -S . -B build/exhaustive $(GEN) -DCMAKE_BUILD_TYPE=Release -DCESTOVO_MONEY_EXHAUSTIVE=ON
	cmake --build build/exhaustive -j $(JOBS) --target listdata_money_exhaustive
	cd build/exhaustive && ctest -L exhaustive -j $(JOBS) --output-on-failure

clean:
	rm -rf build
