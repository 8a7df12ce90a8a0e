// Reads each text with the URL parser of whichever engine runs this file (WebKit's page or Node).
function readUrls(texts) {
  return texts.map((text) => {
    let url;
    try {
      url = new URL(text);
    } catch (e) {
      return null;
    }
    return {
      scheme: url.protocol.slice(0, -1),
      host: url.hostname,
      port: url.port,
      path: url.pathname,
      query: url.search,
      fragment: url.hash,
      href: url.href,
    };
  });
}

// Under Node: the texts come as a JSON file named on the command line, the readings go to stdout.
if (typeof module !== 'undefined' && typeof require !== 'undefined' && require.main === module) {
  const texts = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
  process.stdout.write(JSON.stringify(readUrls(texts)));
}
