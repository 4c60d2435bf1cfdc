// oidc-provider with sign-in and consent answered at once: node provider.mjs MODULE FOLDER
//
// FOLDER/settings.json is read anew for each request (harness/provider.py explains it), and every
// answer is noted in FOLDER/requests.jsonl.
import { appendFileSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { setTimeout as sleep } from "node:timers/promises";

const [module, folder] = process.argv.slice(2);
const { default: Provider } = await import(module);
const settings = () => JSON.parse(readFileSync(`${folder}/settings.json`));
const { issuer, clients, keys } = settings();

const provider = new Provider(issuer, {
  jwks: { keys },
  clients: clients.map(({ id, secret }) => ({
    client_id: id,
    client_secret: secret || undefined,
    token_endpoint_auth_method: secret ? "client_secret_post" : "none",
    application_type: "native",
    redirect_uris: ["http://127.0.0.1/"],
    grant_types: ["authorization_code", "refresh_token"],
  })),
  cookies: { keys: ["not a secret"] },
  claims: { email: ["email", "email_verified"] },
  conformIdTokenClaims: false,
  features: { devInteractions: { enabled: false }, revocation: { enabled: true } },
  findAccount: (_, sub) => ({ accountId: sub, claims: () => ({ sub, email: sub, email_verified: true }) }),
  issueRefreshToken: (_, __, code) => settings().grant_refresh && code.scopes.has("offline_access"),
  rotateRefreshToken: true,
  ttl: {
    AccessToken: () => settings().access_token_seconds,
    ...Object.fromEntries(["Grant", "IdToken", "Interaction", "RefreshToken", "Session"].map((k) => [k, 3600])),
  },
});

async function interact(ctx) {
  const { params } = await provider.interactionDetails(ctx.req, ctx.res);
  const grant = new provider.Grant({ accountId: settings().user, clientId: params.client_id });
  grant.addOIDCScope(params.scope);
  const result = settings().deny
    ? { error: "access_denied", error_description: "The user said no" }
    : { login: { accountId: settings().user }, consent: { grantId: await grant.save() } };
  ctx.redirect(await provider.interactionResult(ctx.req, ctx.res, result));
}

provider.use(async (ctx, next) => {
  const { fail, amend } = settings();
  // Without this the provider drops the scope offline_access.
  if (ctx.path === "/auth") ctx.query = { ...ctx.query, prompt: "consent" };

  if (ctx.path in fail) [ctx.status, ctx.body] = fail[ctx.path];
  else if (ctx.path.startsWith("/interaction/")) await interact(ctx);
  else await next();
  if (ctx.path in amend) ctx.body = { ...ctx.body, ...amend[ctx.path] };

  const note = { path: ctx.path, status: ctx.status, params: ctx.oidc?.params ?? {}, answer: ctx.body };
  appendFileSync(`${folder}/requests.jsonl`, JSON.stringify(note) + "\n");
  while (settings().hold === ctx.path) await sleep(20);
  await sleep(1000 * (settings().slow[ctx.path] ?? 0));
});

createServer(provider.callback()).listen(new URL(issuer).port, "127.0.0.1", () => console.log("listening"));
