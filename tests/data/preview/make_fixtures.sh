#!/bin/sh
# Regenerates the camera-data fixtures of the preview tests (exiftool,
# ImageMagick, cwebp and heif-enc).
set -e
cd "$(dirname "$0")"
convert -size 16x16 xc:'#3366cc' base.jpg
cp base.jpg camera.jpg
exiftool -q -overwrite_original -Make=Canon -Model="Canon EOS R5" -FNumber=2.8 -ExposureTime=1/250 -ISO=400 \
  -FocalLength=35.7 -LensModel="RF24-70mm F2.8 L IS USM" -DateTimeOriginal="2024:05:06 07:08:09" camera.jpg
cp base.jpg exposure-only.jpg
exiftool -q -overwrite_original -ExposureTime=1/60 -ISO=100 exposure-only.jpg
cp base.jpg padded.jpg
exiftool -q -overwrite_original -Make="NIKON CORPORATION   " -Model="NIKON D750   " -ISO=100 -ISO=200 \
  -ExposureTime=0.5 padded.jpg
convert -size 16x16 xc:'#cc6633' camera.png
exiftool -q -overwrite_original -tagsfromfile camera.jpg -exif:all camera.png
cwebp -quiet base.jpg -o camera.webp
exiftool -q -overwrite_original -tagsfromfile camera.jpg -exif:all camera.webp
heif-enc -q 50 camera.jpg -o camera.heic
rm base.jpg
