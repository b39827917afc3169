// A release feed for the journeys: an HTTPS server on 127.0.0.1 with its own authority
// (made by the openssl tool), a release signed by a key made here, and the settings that
// point the studio at both.
import { execFileSync } from "node:child_process";
import { generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:https";
import { join } from "node:path";

const base64 = (text) => Buffer.from(text).toString("base64");

export async function startUpdateFeed(folder, version) {
  const key = join(folder, "feed-key.pem");
  const authority = join(folder, "feed-authority.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=Dubdesk journey authority", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", authority], { stdio: "ignore" });

  // The release scheme: "Ed" signs the file itself; the global signature covers the
  // signature and the trusted comment.
  const signer = generateKeyPairSync("ed25519");
  const keyId = randomBytes(8);
  const rawKey = Buffer.from(signer.publicKey.export({ format: "jwk" }).x, "base64url");
  const publicKey = `untrusted comment: journey key\n${Buffer.concat([Buffer.from("Ed"), keyId, rawKey]).toString("base64")}\n`;
  const archive = Buffer.from("a release archive this journey never installs");
  const signature = sign(null, archive, signer.privateKey);
  const trusted = "timestamp:1 file:release.tar.gz";
  const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), signer.privateKey);
  const signatureFile = `untrusted comment: signature\n${Buffer.concat([Buffer.from("Ed"), keyId, signature]).toString("base64")}\n` +
    `trusted comment: ${trusted}\n${global.toString("base64")}\n`;

  const requests = [];
  const server = createServer({ key: readFileSync(key), cert: readFileSync(authority) }, (request, response) => {
    requests.push(request.url);
    const address = `https://127.0.0.1:${server.address().port}`;
    if (request.url === "/feed.json") {
      response.setHeader("content-type", "application/json");
      response.end(JSON.stringify({ version, url: `${address}/release.tar.gz`, signature: base64(signatureFile),
        notes_i18n: { en: "Steadier meters", uk: "Стабільніші індикатори" } }));
    } else if (request.url === "/release.tar.gz") {
      response.end(archive);
    } else {
      response.statusCode = 404;
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    authority,
    requests,
    settings: { updateFeed: `https://127.0.0.1:${server.address().port}/feed.json`, updatePublicKey: base64(publicKey) },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
