// The error codes of the native side, in its order (generated from its header at build
// time). A code in this list has a text under "errors." in both tables; any other code is
// shown as it is.
declare module "virtual:error-codes" {
  export const errorCodes: readonly string[];
}
