#!/usr/bin/env bash
# Verify speed of our signature engine against OpenSSL's ECDSA verify on binary
# curves, measured in the same run on the same machine.
#
# OpenSSL has no implementation of our curve (y^2 + xy = x^3 + 161 over
# GF(2^255) built as GF(2^15)^17): there is no like-for-like figure. The two
# standard binary curves that bracket its size, B-233 and B-283, are reported
# side by side; read the ratios as "how far from a mature implementation on a
# curve of about this size", not as a comparison of the same work.
# Usage: bench/eccrypt_vs_openssl.sh [BUILD_DIR]   (configured with -DLOGDESK_BENCH=ON)
set -euo pipefail

build_dir="${1:-build}"
bench="$build_dir/bench/bench_eccrypt"
seconds=3

if [[ ! -x "$bench" ]]; then
    echo "no $bench; build it with: cmake --build $build_dir --target bench_eccrypt" >&2
    exit 2
fi
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 2; }

# Our figures: items_per_second of the benchmark, on CPU time like openssl speed
# (which divides by user CPU time unless told -elapsed).
ours_csv=$("$bench" --benchmark_min_time="${seconds}" --benchmark_format=csv 2>/dev/null)
counter() {  # counter BENCHMARK COLUMN
    awk -F, -v name="\"$1\"" -v col="$2" '
        NR == 1 || /^name,/ { for (i = 1; i <= NF; i++) if ($i == col) c = i; next }
        $1 == name && c { print $c }' <<<"$ours_csv"
}
our_verify=$(counter BM_Verify items_per_second)
our_sign=$(counter BM_Sign items_per_second)

# OpenSSL's table lines: " 283 bits ecdsa (nistb283)   0.0005s   0.0010s   1944.8   1023.7"
ossl_speed=$(openssl speed -seconds "$seconds" ecdsab233 ecdsab283 2>/dev/null)
ossl_field() {  # ossl_field CURVE FROM_END (1: verify/s, 2: sign/s)
    grep "nist$1" <<<"$ossl_speed" | tail -1 | awk -v k="$2" '{ print $(NF - k + 1) }'
}

if [[ -z "$our_verify" || -z "$(ossl_field b283 1)" || -z "$(ossl_field b233 1)" ]]; then
    echo "could not read the figures (ours: '$our_verify')" >&2
    exit 1
fi
printf 'ours verify/s:      %10.1f   sign/s %10.1f   (GF(2^255), no OpenSSL counterpart)\n' \
    "$our_verify" "$our_sign"
for curve in b233 b283; do
    ossl_verify=$(ossl_field "$curve" 1)
    ossl_sign=$(ossl_field "$curve" 2)
    printf 'openssl %s verify/s: %8.1f   sign/s %10.1f   ours/openssl verify %.2f, sign %.2f\n' \
        "$curve" "$ossl_verify" "$ossl_sign" \
        "$(awk -v a="$our_verify" -v b="$ossl_verify" 'BEGIN { print a / b }')" \
        "$(awk -v a="$our_sign" -v b="$ossl_sign" 'BEGIN { print a / b }')"
done
