// A deep copy of JSON data. It reads through the framework's reactive proxies, which the
// structured clone refuses ("DataCloneError"); every document the studio keeps is JSON.
export const jsonCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
