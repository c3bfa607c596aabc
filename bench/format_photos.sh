# Sourced by the benchmarks of the other formats, with $dir set: the 24-megapixel photo
# (ImageMagick's plasma) made once into $dir as PPM, PNG and TIFF (LZW) of 8 and 16 bits a
# channel, WebP (lossy, quality 90), HEIC (quality 90) and JPEG (quality 92), and a link to
# /dev/null that ends in .y4m, since heif-convert names its output's format by the suffix.
make_once() {  # FILE COMMAND...: makes FILE unless it is there
  local file=$1
  shift
  [ -f "$file" ] || { echo "making $file" >&2; "$@" && [ -f "$file" ]; }
}
source_ppm="$dir/photo-24mp.ppm"
[ -f "$source_ppm" ] || convert -size 6000x4000 -seed 7 plasma:fractal -depth 8 "$source_ppm"
# 16 bits a channel, as editors export: the same photo, its levels no longer multiples of 257
# (which would let the encoders keep 8 bits).
deep_ppm="$dir/photo-24mp-16.ppm"
[ -f "$deep_ppm" ] || pamdepth 65535 "$source_ppm" | pamfunc -multiplier=0.9973 >"$deep_ppm"
make_once "$dir/photo-24mp.png" sh -c "pnmtopng '$source_ppm' >'$dir/photo-24mp.png'"
make_once "$dir/photo-24mp.tif" convert "$source_ppm" -compress LZW "$dir/photo-24mp.tif"
make_once "$dir/photo-24mp-16.png" sh -c "pnmtopng '$deep_ppm' >'$dir/photo-24mp-16.png'"
make_once "$dir/photo-24mp-16.tif" convert "$deep_ppm" -compress LZW "$dir/photo-24mp-16.tif"
make_once "$dir/photo-24mp.webp" cwebp -quiet -q 90 "$source_ppm" -o "$dir/photo-24mp.webp"
make_once "$dir/photo-24mp.heic" sh -c "heif-enc -q 90 '$dir/photo-24mp.png' -o '$dir/photo-24mp.heic' >/dev/null"
make_once "$dir/photo-24mp-from-ppm.jpg" sh -c "cjpeg -quality 92 '$source_ppm' >'$dir/photo-24mp-from-ppm.jpg'"
ln -sfn /dev/null "$dir/null.y4m"
