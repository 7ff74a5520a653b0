// Writes a file of dist/ the way the build lays every one out: with a gzip
// and a brotli copy beside it when it is large enough, each under a
// temporary name first, so that a build stopped half way leaves no half
// file behind a name a page or a manifest gives.
import { renameSync, writeFileSync } from 'node:fs';
import zlib from 'node:zlib';

const compressMin = 1024;

export function writeDistFile(file, text) {
  const copies = [[file, Buffer.from(text)]];
  if (text.length >= compressMin) {
    copies.push([`${file}.gz`, zlib.gzipSync(text, { level: 9 })]);
    copies.push([`${file}.br`, zlib.brotliCompressSync(text, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: text.length },
    })]);
  }
  for (const [target, bytes] of copies) {
    writeFileSync(`${target}.part`, bytes);
    renameSync(`${target}.part`, target);
  }
}
